// make-sp, make-hotfix: a payload from two installation folders, made by the
// install utilities; this file parses the options and prints.
#include "PayloadCommands.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVInsPayload.h"
#include "Progress.h"
#include "Terminal.h"
#include "Texts.h"

namespace kovinst {

void AddPayloadCommands(CLI::App& app, Options& options) {
  PayloadOptions& p = options.payload;
  for (const char* command : {"make-sp", "make-hotfix"}) {
    const bool sp = std::string(command) == "make-sp";
    CLI::App* sub = app.add_subcommand(
        command, sp ? "make a service-pack payload from an old and a new installation folder"
                    : "make a hot-fix payload from an old and a new installation folder");
    const std::string name = command;
    sub->callback([&options, name] { options.command = name; });
    sub->add_option("--from", p.from, "the installation folder before (OLD)")
        ->type_name("OLD")
        ->required();
    sub->add_option("--to", p.to, "the installation folder after (NEW)")
        ->type_name("NEW")
        ->required();
    sub->add_option("--level", p.level,
                    sp ? "the service-pack level, 1 to 999999" : "the hot fix's level, 1 to 255")
        ->type_name("N")
        ->required();
    sub->add_option("--name", p.name,
                    sp ? "the service pack's table-of-contents name" : "the hot fix's name")
        ->required();
    sub->add_option("--product", p.products, "a product with a package <product>.<name> (repeat)")
        ->type_name("P");
    if (sp) {
      sub->add_option("--new-product", p.new_products,
                      "a product the service pack adds, with its own package (repeat)")
          ->type_name("P");
      sub->add_option("--new-config", p.new_configs,
                      "a configuration the service pack adds (repeat)")
          ->type_name("C");
    }
    sub->add_option("--map", p.maps,
                    "deliver the files below FOLDER (relative to the installation folder) in "
                    "PACKAGE instead of the first package (repeat)")
        ->type_name("FOLDER=PACKAGE");
    sub->add_flag("--sdk", p.sdk, "a payload for the SDK (paths from the SDK's folder)");
    sub->add_option("OUT", p.out, "the payload folder: new, or empty")->required();
  }
}

Outcome RunMakePayload(const Options& options) {
  const PayloadOptions& p = options.payload;
  Outcome out = NewOutcome(options.command);
  KOVInsPayloadSpec spec;
  spec.old_folder = p.from;
  spec.new_folder = p.to;
  spec.out_folder = p.out;
  spec.target = p.sdk ? KOVInsPayload::kSdk : KOVInsPayload::kMain;
  spec.kind = options.command == "make-sp" ? KOVInsPayload::kServicePack : KOVInsPayload::kHotFix;
  spec.level = p.level;
  spec.name = p.name;
  spec.products = p.products;
  spec.new_products = p.new_products;
  spec.new_configs = p.new_configs;
  for (const std::string& map : p.maps) {
    const std::size_t equals = map.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == map.size()) {
      return out.Fail(kExitUsage, "--map takes FOLDER=PACKAGE, not \"" + map + "\"");
    }
    spec.maps.push_back({map.substr(0, equals), map.substr(equals + 1)});
  }

  std::unique_ptr<ProgressLine> progress;
  if (!options.quiet && StandardErrorIsTerminal()) {
    progress = std::make_unique<ProgressLine>(std::cerr);
    spec.progress = [&progress](const char* step, long long done, long long total) {
      progress->OnProgress(step, done, total);
    };
  }
  KOVInsPayloadReport report;
  const int code = KOVInsMakePayload(spec, &report);
  progress.reset();
  out.json["result"] = code;
  out.json["meaning"] =
      code == 0        ? Say("Result.MakePayload.0", "the payload is written")
      : code == EINVAL ? Say("Result.MakePayload.Refused", "refused: the trees hold what a payload cannot deliver")
      : code == EEXIST ? Say("Result.MakePayload.Exists", "OUT is not a new or empty folder")
                       : std::string(std::strerror(code));
  out.json["folder"] = p.out;
  out.json["refused"] = report.refused;
  for (const std::string& path : report.refused) out.lines.push_back("  refused " + path);
  if (code != 0) return out.Fail(kExitFailed, options.command + ": " + report.error);

  const KOVInsPayload& payload = report.payload;
  const bool sp = payload.kind == KOVInsPayload::kServicePack;
  const std::string target = payload.target == KOVInsPayload::kSdk
                                 ? "the SDK"
                                 : "the installation " + payload.install_folder;
  const std::size_t delivered = report.added.size() + report.changed.size();
  out.lines.push_back(std::string(sp ? "Service pack " : "Hot fix ") + payload.name + " (level " +
                      std::to_string(payload.level) + ") for " + target + " written to " + p.out);
  out.lines.push_back("  " + std::to_string(delivered) + (delivered == 1 ? " file" : " files") +
                      " delivered (" + std::to_string(report.added.size()) + " added, " +
                      std::to_string(report.changed.size()) + " changed; " +
                      std::to_string(report.unchanged) + " unchanged), " +
                      std::to_string(report.bytes) + " bytes");
  nlohmann::json packages = nlohmann::json::array();
  for (const KOVInsPayloadPackage& package : payload.packages) {
    nlohmann::json items = nlohmann::json::array();
    std::string item_text;
    for (const KOVInsPayloadItem& item : package.items) {
      const char* kind = item.kind == KOVInsPayloadItem::kProduct ? "product" : "config";
      items.push_back({{"kind", kind}, {"name", item.name}});
      item_text += std::string(", adds ") + kind + " " + item.name;
    }
    packages.push_back({{"name", package.name},
                        {"product", package.product},
                        {"items", items},
                        {"files", package.files.size()}});
    out.lines.push_back("  package " + package.name + " (" + package.product +
                        "): " + std::to_string(package.files.size()) +
                        (package.files.size() == 1 ? " file" : " files") + item_text);
  }
  for (const std::string& path : report.added) out.lines.push_back("  added   " + path);
  for (const std::string& path : report.changed) out.lines.push_back("  changed " + path);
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
  return out;
}

}  // namespace kovinst
