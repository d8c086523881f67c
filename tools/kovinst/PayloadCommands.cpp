// make-sp, make-hotfix: a payload from two installation folders, made by the
// install utilities and signed when asked; this file parses the options and
// prints.
#include "PayloadCommands.h"
#include "KOVFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVINSStockNameInst.h"
#include "KOVINSToc.h"
#include "KOVInsPayload.h"
#include "PayloadSigning.h"
#include "Progress.h"
#include "Session.h"
#include "StopRequest.h"
#include "Terminal.h"
#include "Texts.h"
#include "TreeLayout.h"

namespace kovinst {

void AddPayloadCommands(CLI::App& app, Options& options) {
  PayloadOptions& p = options.payload;
  for (const char* command : {"make-sp", "make-hotfix"}) {
    const bool sp = std::string(command) == "make-sp";
    CLI::App* sub = app.add_subcommand(
        command, sp ? Say("Help.MakeSp",
                          "make a service-pack payload from an old and a new installation folder")
                    : Say("Help.MakeHotfix",
                          "make a hot-fix payload from an old and a new installation folder"));
    const std::string name = command;
    sub->callback([&options, name] { options.command = name; });
    sub->add_option("--from", p.from, Say("Help.From", "the installation folder before (OLD)"))
        ->type_name("OLD")
        ->required();
    sub->add_option("--to", p.to, Say("Help.To", "the installation folder after (NEW)"))
        ->type_name("NEW")
        ->required();
    sub->add_option("--level", p.level,
                    sp ? Say("Help.LevelSp", "the service-pack level, 1 to 999999")
                       : Say("Help.LevelHotfix", "the hot fix's level, 1 to 255"))
        ->type_name("N")
        ->required();
    sub->add_option("--name", p.name,
                    sp ? Say("Help.NameSp", "the service pack's table-of-contents name")
                       : Say("Help.NameHotfix", "the hot fix's name"))
        ->required();
    sub->add_option("--product", p.products,
                    Say("Help.Product", "a product with a package <product>.<name> (repeat)"))
        ->type_name("P");
    if (sp) {
      sub->add_option("--new-product", p.new_products,
                      Say("Help.NewProduct",
                          "a product the service pack adds, with its own package (repeat)"))
          ->type_name("P");
      sub->add_option("--new-config", p.new_configs,
                      Say("Help.NewConfig", "a configuration the service pack adds (repeat)"))
          ->type_name("C");
    }
    sub->add_option("--map", p.maps,
                    Say("Help.Map",
                        "deliver the files below FOLDER (relative to the installation folder) in "
                        "PACKAGE instead of the first package (repeat)"))
        ->type_name("FOLDER=PACKAGE");
    sub->add_flag("--sdk", p.sdk,
                  Say("Help.PayloadSdk", "a payload for the SDK (paths from the SDK's folder)"));
    sub->add_flag("--delta{delta}", p.delta,
                  Say("Help.Delta",
                      "deliver each changed file as a delta from OLD's bytes where that is "
                      "smaller; --delta=full carries the whole file beside it"))
        ->check(CLI::IsMember({"delta", "full"}));
    sub->add_option(
           "--sign", p.sign_key,
           Say("Help.Sign", "sign the manifest with the private key in KEY.pem (PKCS#8, P-256)"))
        ->type_name("KEY.pem")
        ->each([&p](const std::string&) { p.sign = true; });
    sub->add_option("OUT", p.out, Say("Help.Out", "the payload folder: new, or empty"))->required();
  }
}

namespace {

// The payload's products against OLD's table of contents: a package for a
// product OLD has not (unless the service pack adds it with --new-product),
// and for a service pack OLD's products that no package brings to the new
// level, which would leave the tree failing its integrity check. The error
// line, or "" when they agree or OLD holds no table that loads (the maker
// then judges OLD as it stands).
std::string ProductsRefusal(const KOVInsPayloadSpec& request) {
  const std::string present = ControlPath(request.old_folder, kovlayout::kPresent);
  // The table library's message of a table that does not load goes with it.
  KOVINSToc::sResetInfoMsg();
  KOVINSInstToc table(present.c_str());
  KOVINSToc::sClearInfoMsg();
  if (table.GetNbToc() <= 0) return "";
  KOVINSStockNameInst list;
  table.GetPackageInst(2, 0, &list, 1);  // the products
  std::vector<std::string> products;
  for (unsigned i = 0; i < list.GetNbName(); ++i) products.push_back(list.GetName(i));
  auto in = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  const bool sp = request.kind == KOVInsPayload::kServicePack;
  for (const std::string& product : request.products) {
    if (in(products, product) || in(request.new_products, product)) continue;
    return sp ? Say("Payload.UnknownProductSp",
                    "OLD's table of contents {1} has no product {2}: name a product it has, or "
                    "--new-product {2} for a service pack that adds it",
                    {present, product})
              : Say("Payload.UnknownProductHf",
                    "OLD's table of contents {1} has no product {2}: a hot fix's packages are for "
                    "products the installation has",
                    {present, product});
  }
  if (!sp) return "";
  std::string left;
  for (const std::string& product : products) {
    if (in(request.products, product) || in(request.new_products, product)) continue;
    left += (left.empty() ? "" : ", ") + product;
  }
  if (left.empty()) return "";
  return Say("Payload.ProductsLeft",
             "no package brings OLD's products {1} to level {2}: name each with --product (the "
             "tree would fail its integrity check)",
             {left, std::to_string(request.level)});
}

// 1. The library's request from the options. False with `out` failed when
// a --map is malformed.
bool RequestOf(const Options& options, KOVInsPayloadSpec* request, Outcome& out) {
  const PayloadOptions& p = options.payload;
  request->old_folder = p.from;
  request->new_folder = p.to;
  request->out_folder = p.out;
  request->target = p.sdk ? KOVInsPayload::kSdk : KOVInsPayload::kMain;
  request->kind =
      options.command == "make-sp" ? KOVInsPayload::kServicePack : KOVInsPayload::kHotFix;
  request->level = p.level;
  request->name = p.name;
  request->products = p.products;
  request->new_products = p.new_products;
  request->new_configs = p.new_configs;
  for (const std::string& map : p.maps) {
    const std::size_t equals = map.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == map.size()) {
      out.Fail(kExitUsage, Say("Payload.BadMap", "--map takes FOLDER=PACKAGE, not \"{1}\"", {map}));
      return false;
    }
    request->maps.push_back({map.substr(0, equals), map.substr(equals + 1)});
  }
  return true;
}

// 2. What is refused before anything is written: products that do not match
// OLD's table, a --sign key that cannot sign (read into `key`). False with
// `out` failed.
bool CheckBeforeMaking(const Options& options, const KOVInsPayloadSpec& request, SecretText* key,
                       Outcome& out) {
  const PayloadOptions& p = options.payload;
  std::string error;
  const std::string products = ProductsRefusal(request);
  if (!products.empty()) {
    out.json["result"] = EINVAL;
    out.json["meaning"] = Say("Result.MakePayload.Products",
                              "refused: the products do not match OLD's table of contents");
    out.Fail(kExitFailed, options.command + ": " + products);
    return false;
  }
  // An empty --sign (a variable that was not set) must not make an
  // unsigned payload.
  if (p.sign && p.sign_key.empty()) {
    out.Fail(kExitUsage,
             Say("Usage.EmptySign", "option '--sign' is empty: give the private key's file"));
    return false;
  }
  if (p.sign && !ReadSigningKey(p.sign_key, key, &error)) {
    out.json["result"] = EINVAL;
    out.json["meaning"] = Say("Result.MakePayload.Key", "the key cannot sign: nothing is written");
    out.Fail(kExitFailed, options.command + ": " + error);
    return false;
  }
  if (p.sign) out.warning = SigningKeyWarning(p.sign_key);
  return true;
}

// 3. The payload made, with the progress on a terminal and Ctrl-C asking
// it to stop. Its result and meaning go into `out`; 0 when written.
int MakeIt(const Options& options, KOVInsPayloadSpec& request, const KOVInsPayloadDeltaSpec& delta,
           KOVInsPayloadReport* report, KOVInsPayloadDeltaReport* deltas, Outcome& out) {
  std::unique_ptr<ProgressLine> progress;
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    request.progress = [&progress](const char* step, long long done, long long total) {
      progress->OnProgress(step, done, total);
    };
  }
  int code = 0;
  {
    // Ctrl-C stops the copy at the next file, and nothing is left in OUT.
    StopOnInterrupt interrupt;
    StopEvents stop;
    code =
        KOVInsMakePayload(request, delta, report, deltas, [&stop] { return stop.StopRequested(); });
  }
  progress.reset();
  out.json["result"] = code;
  out.json["meaning"] =
      code == 0        ? Say("Result.MakePayload.0", "the payload is written")
      : code == EINVAL ? Say("Result.MakePayload.Refused",
                             "refused: the trees hold what a payload cannot deliver")
      : code == EEXIST ? Say("Result.MakePayload.Exists", "OUT is not a new or empty folder")
      : code == ECANCELED
          ? Say("Result.MakePayload.Stopped", "stopped on request: nothing is left in OUT")
          : std::string(KOVErrorText(code));
  out.json["refused"] = report->refused;
  for (const std::string& path : report->refused) {
    out.lines.push_back(Say("Payload.Refused", "  refused {1}", {path}));
  }
  if (code != 0) {
    out.Fail(code == ECANCELED ? kExitInterrupted : kExitFailed,
             options.command + ": " + report->error);
  }
  return code;
}

// 4. What was written, as text lines.
void DescribeWritten(const KOVInsPayloadReport& report, const KOVInsPayloadDeltaReport& deltas,
                     bool withDeltas, const std::string& folder, const std::string& key_id,
                     Outcome& out) {
  const KOVInsPayload& payload = report.payload;
  const bool sp = payload.kind == KOVInsPayload::kServicePack;
  const std::string target =
      payload.target == KOVInsPayload::kSdk
          ? Say("Payload.TargetSdk", "the SDK")
          : Say("Payload.TargetMain", "the installation {1}", {payload.install_folder});
  const std::vector<std::string> written = {payload.name, std::to_string(payload.level), target,
                                            folder};
  out.lines.push_back(
      sp ? Say("Payload.WrittenSp", "Service pack {1} (level {2}) for {3} written to {4}", written)
         : Say("Payload.WrittenHf", "Hot fix {1} (level {2}) for {3} written to {4}", written));
  const std::size_t delivered = report.added.size() + report.changed.size();
  const std::vector<std::string> counts = {
      std::to_string(delivered), std::to_string(report.added.size()),
      std::to_string(report.changed.size()), std::to_string(report.unchanged),
      std::to_string(report.bytes)};
  out.lines.push_back(
      delivered == 1
          ? Say("Payload.DeliveredOne",
                "  {1} file delivered ({2} added, {3} changed; {4} unchanged), {5} bytes", counts)
          : Say("Payload.Delivered",
                "  {1} files delivered ({2} added, {3} changed; {4} unchanged), {5} bytes",
                counts));
  if (withDeltas) {
    out.lines.push_back(
        Say("Payload.Deltas", "  {1} changed files as deltas: {2} bytes for {3} bytes of files",
            {std::to_string(deltas.deltas.size()), std::to_string(deltas.delta_bytes),
             std::to_string(deltas.target_bytes)}));
  }
  if (!key_id.empty())
    out.lines.push_back(Say("Payload.Signed", "  signed by the key {1}", {key_id}));
  for (const KOVInsPayloadPackage& package : payload.packages) {
    std::string item_text;
    for (const KOVInsPayloadItem& item : package.items) {
      item_text += item.kind == KOVInsPayloadItem::kProduct
                       ? Say("Payload.AddsProduct", ", adds product {1}", {item.name})
                       : Say("Payload.AddsConfig", ", adds config {1}", {item.name});
    }
    const std::string files = std::to_string(package.files.size());
    out.lines.push_back(package.files.size() == 1
                            ? Say("Payload.PackageOne", "  package {1} ({2}): {3} file{4}",
                                  {package.name, package.product, files, item_text})
                            : Say("Payload.Package", "  package {1} ({2}): {3} files{4}",
                                  {package.name, package.product, files, item_text}));
  }
  for (const std::string& path : report.added) {
    out.lines.push_back(Say("Payload.Added", "  added   {1}", {path}));
  }
  for (const std::string& path : report.changed) {
    out.lines.push_back(Say("Payload.Changed", "  changed {1}", {path}));
  }
}

// 4. What was written, in the JSON.
void DescribeWrittenJson(const KOVInsPayloadReport& report, const KOVInsPayloadDeltaReport& deltas,
                         const std::string& key_id, Outcome& out) {
  const KOVInsPayload& payload = report.payload;
  const bool sp = payload.kind == KOVInsPayload::kServicePack;
  nlohmann::json packages = nlohmann::json::array();
  for (const KOVInsPayloadPackage& package : payload.packages) {
    nlohmann::json items = nlohmann::json::array();
    for (const KOVInsPayloadItem& item : package.items) {
      const bool product = item.kind == KOVInsPayloadItem::kProduct;
      items.push_back({{"kind", product ? "product" : "config"}, {"name", item.name}});
    }
    packages.push_back({{"name", package.name},
                        {"product", package.product},
                        {"items", items},
                        {"files", package.files.size()}});
  }
  out.json["target"] = payload.target == KOVInsPayload::kSdk ? "sdk" : "main";
  out.json["install_folder"] = payload.install_folder;
  out.json["kind"] = sp ? "sp" : "hf";
  out.json["level"] = payload.level;
  out.json["name"] = payload.name;
  out.json["packages"] = packages;
  out.json["added"] = report.added;
  out.json["changed"] = report.changed;
  out.json["unchanged"] = report.unchanged;
  out.json["bytes"] = report.bytes;
  out.json["deltas"] = {{"files", deltas.deltas.size()},
                        {"delta_size", deltas.delta_bytes},
                        {"file_size", deltas.target_bytes}};
  out.json["signed_by"] = key_id.empty() ? nlohmann::json(nullptr) : nlohmann::json(key_id);
}

}  // namespace

Outcome RunMakePayload(const Options& options) {
  const PayloadOptions& p = options.payload;
  Outcome out = NewOutcome(options.command);
  KOVInsPayloadSpec request;
  if (!RequestOf(options, &request, out)) return out;
  out.json["folder"] = p.out;
  out.json["refused"] = nlohmann::json::array();
  SecretText key;
  if (!CheckBeforeMaking(options, request, &key, out)) return out;

  KOVInsPayloadDeltaSpec delta;
  delta.mode = p.delta.empty()     ? KOVInsPayloadDeltaSpec::kWhole
               : p.delta == "full" ? KOVInsPayloadDeltaSpec::kDeltaAndWhole
                                   : KOVInsPayloadDeltaSpec::kDelta;
  KOVInsPayloadReport report;
  KOVInsPayloadDeltaReport deltas;
  if (MakeIt(options, request, delta, &report, &deltas, out) != 0) return out;
  std::string key_id;
  std::string error;
  if (p.sign && !SignWrittenPayload(p.out, report.payload, &key, &key_id, &error)) {
    out.json["result"] = EIO;
    out.json["meaning"] =
        Say("Result.MakePayload.Unsigned", "the signature could not be written: nothing is left");
    return out.Fail(kExitFailed, options.command + ": " + error);
  }

  DescribeWritten(report, deltas, delta.mode != KOVInsPayloadDeltaSpec::kWhole, p.out, key_id, out);
  DescribeWrittenJson(report, deltas, key_id, out);
  return out;
}

}  // namespace kovinst
