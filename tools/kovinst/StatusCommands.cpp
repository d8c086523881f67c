// status, products, configs: what the queries answer.
#include <string>
#include <vector>

#include "Commands.h"
#include "KOVINSStockNameInst.h"
#include "Session.h"
#include "Texts.h"

namespace kovinst {

namespace {

using Lister = void (KOVInsData::*)(int*, KOVINSStockNameInst*);

// `lister` points to one of the KOVInsData list queries, which share a signature, so the caller
// picks the list. The signature needs `count`, but the loop goes by the list's own GetNbName.
std::vector<std::string> Names(KOVInsData& data, Lister lister) {
  KOVINSStockNameInst list;
  int count = 0;
  (data.*lister)(&count, &list);
  std::vector<std::string> names;
  for (unsigned i = 0; i < list.GetNbName(); ++i) names.push_back(Text(list.GetName(i)));
  return names;
}

// The separator depends on the text so far, not on the position: {"A", "B"} gives "A, B", while
// {"", "B"} gives "B". No names, or a single empty one, gives "none".
std::string JoinOrNone(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? Say("Status.None", "none") : text;
}

// The label padded to a column of 22 characters (UTF-8: continuation bytes
// take no column), then the value.
std::string Row(const std::string& label, const std::string& value) {
  // "GA level" takes 8 columns, so 14 blanks follow; a label of 22 or more still gets one blank,
  // which keeps it apart from its value.
  std::size_t width = 0;
  for (const char c : label) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return label + std::string(width < 22 ? 22 - width : 1, ' ') + value;
}

// A query's text in the caller's string, or null when it answers 0.
nlohmann::json DisplayText(KOVInsData& data, int (KOVInsData::*query)(KOVUnicodeString&)) {
  KOVUnicodeString text;
  // Only an answer of 1 counts; with any other the text is ignored and the JSON value is null,
  // which TextOrNone later shows as "none".
  if ((data.*query)(text) != 1) return nullptr;
  return text.ConvertToChar();
}

// What runs or was interrupted on the installation `selector` names: the
// JSON's "in_progress" and "interrupted" (a transaction at work has a record
// too, which is no interruption), and the line to show ("" for none).
void AddState(KOVInsData& data, int selector, nlohmann::json& part, std::string* line) {
  // Interrupted is asked only when no transaction holds the lock, so at most one of the two JSON
  // fields is non-null.
  nlohmann::json holder = InProgressOf(data, selector, line);
  part["in_progress"] = holder;
  if (holder.is_null()) {
    part["interrupted"] = Interrupted(data, selector, line);
    return;
  }
  part["interrupted"] = nullptr;
  // With either value unknown, the line InProgressOf wrote stays as it is; otherwise that line
  // becomes {1} of the longer one.
  if (holder["pid"].is_number() && holder["started"].is_string()) {
    *line = Say("State.Holder", "{1} (process {2}, since {3}): wait for it to finish",
                {*line, std::to_string(holder["pid"].get<long long>()),
                 holder["started"].get<std::string>()});
  }
}

// get<std::string> throws for any JSON type but a string, so pass only null or text, as
// DisplayText returns.
std::string TextOrNone(const nlohmann::json& value) {
  return value.is_null() ? Say("Status.None", "none") : value.get<std::string>();
}

// Builds the JSON object first and then takes most of the text rows from it, so that both outputs
// agree. Call it only after OpenInstallation has succeeded.
void AddMain(KOVInsData& data, Outcome& out) {
  nlohmann::json main = {{"folder", Text(data.GetUnloadDirOS())},
                         {"parent_folder", Text(data.GetUnloadDir())},
                         {"tables", data.GetNbToc()},
                         {"ga_level", Text(data.GetGALevel())},
                         {"service_pack", ServicePack(data, kovlayout::kSelectMain)}};
  // A null left here after the query, and not the level, decides below between a hot fix and
  // "none".
  char* name = nullptr;
  // The table keeps hot-fix levels 1 to 255; the query hands them out as a
  // signed byte, so 200 comes back as -56.
  const int level = data.GetHFXLevel(name) & 0xFF;
  main["hot_fix"] = name != nullptr ? nlohmann::json{{"name", name}, {"level", level}} : nullptr;
  main["products"] = Names(data, &KOVInsData::GetListInstallProduct);
  main["configurations"] = Names(data, &KOVInsData::GetListInstallConfig);
  main["languages"] = DisplayText(data, &KOVInsData::GetLanguages);
  main["fonts"] = DisplayText(data, &KOVInsData::GetFonts);
  std::string interrupted;
  AddState(data, kovlayout::kSelectMain, main, &interrupted);
  // A copy goes into out.json, so the object must be complete by now, AddState's two fields
  // included.
  out.json["installation"] = main;

  out.lines.push_back(Row(Say("Status.Installation", "Installation"), main["folder"]));
  out.lines.push_back(Row(Say("Status.Parent", "Parent folder"), main["parent_folder"]));
  out.lines.push_back(
      Row(Say("Status.Tables", "Tables of contents"), std::to_string(data.GetNbToc())));
  out.lines.push_back(Row(Say("Status.GaLevel", "GA level"), main["ga_level"]));
  out.lines.push_back(
      Row(Say("Status.ServicePack", "Service pack"), ServicePackText(main["service_pack"])));
  out.lines.push_back(Row(
      Say("Status.HotFix", "Hot fix"),
      name != nullptr ? Say("Status.HotFixLevel", "{1} (level {2})", {name, std::to_string(level)})
                      : Say("Status.None", "none")));
  out.lines.push_back(Row(Say("Status.Products", "Products"), JoinOrNone(main["products"])));
  out.lines.push_back(
      Row(Say("Status.Configurations", "Configurations"), JoinOrNone(main["configurations"])));
  out.lines.push_back(Row(Say("Status.Languages", "Languages"), TextOrNone(main["languages"])));
  out.lines.push_back(Row(Say("Status.Fonts", "Fonts"), TextOrNone(main["fonts"])));
  if (!interrupted.empty()) out.lines.push_back(interrupted);
}

// Without an SDK table of contents the object holds only "folder" and "installed"; the other keys
// are absent, not null, so a reader of the JSON must test "installed" first.
void AddSdk(KOVInsData& data, Outcome& out) {
  const bool installed = data.IsZEB2Installed() == 1;
  // Both arms are wrapped because a bare nullptr would make the whole expression a char pointer,
  // and JSON text cannot be built from a null one.
  nlohmann::json sdk = {
      {"folder", data.GetUnloadDirZEB2() != nullptr ? nlohmann::json(data.GetUnloadDirZEB2())
                                                    : nlohmann::json(nullptr)},
      {"installed", installed}};
  if (!installed) {
    out.json["sdk"] = sdk;
    out.lines.push_back(Row(
        Say("Status.Sdk", "SDK"),
        data.GetUnloadDirZEB2() != nullptr
            ? Say("Status.SdkNoToc", "{1} (no table of contents)", {Text(data.GetUnloadDirZEB2())})
            : Say("Status.None", "none")));
    return;
  }
  sdk["tables"] = data.GetNbTocZEB2();
  sdk["ga_level"] = Text(data.GetGALevelZEB2());
  sdk["service_pack"] = ServicePack(data, kovlayout::kSelectSdk);
  sdk["products"] = Names(data, &KOVInsData::GetListInstallProductZEB2);
  sdk["configurations"] = Names(data, &KOVInsData::GetListInstallConfigZEB2);
  std::string interrupted;
  AddState(data, kovlayout::kSelectSdk, sdk, &interrupted);
  out.json["sdk"] = sdk;

  out.lines.push_back(Row(Say("Status.Sdk", "SDK"), sdk["folder"]));
  // The two blanks of the indent count towards the label's width: "  GA level" takes 10 columns
  // and gets 12 blanks, so its value lines up with the unindented rows.
  out.lines.push_back(
      Row("  " + Say("Status.Tables", "Tables of contents"), std::to_string(data.GetNbTocZEB2())));
  out.lines.push_back(Row("  " + Say("Status.GaLevel", "GA level"), sdk["ga_level"]));
  out.lines.push_back(
      Row("  " + Say("Status.ServicePack", "Service pack"), ServicePackText(sdk["service_pack"])));
  out.lines.push_back(Row("  " + Say("Status.Products", "Products"), JoinOrNone(sdk["products"])));
  out.lines.push_back(Row("  " + Say("Status.Configurations", "Configurations"),
                          JoinOrNone(sdk["configurations"])));
  if (!interrupted.empty()) out.lines.push_back("  " + interrupted);
}

}  // namespace

Outcome RunStatus(const Options& /*options*/) {
  Outcome out = NewOutcome("status");
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  out.json["result"] = 0;
  out.json["meaning"] = Say("Result.Status.0", "the installation is read");
  AddMain(data, out);
  AddSdk(data, out);
  // The messages are taken last, since TakeMessages closes the collection and the queries above
  // may still add to it.
  AddMessages(out, TakeMessages(data));
  return out;
}

// One body for both commands: "products" picks the product lists, any other command name the
// configuration lists.
Outcome RunProducts(const Options& options) {
  const bool products = options.command == "products";
  Outcome out = NewOutcome(options.command);
  out.json["sdk"] = options.sdk;
  KOVInsData data;
  if (!OpenInstallation(data, out)) return out;
  // A missing SDK table ends this command as failed, not as an empty list; RunStatus reports the
  // same state with result 0.
  if (options.sdk && data.IsZEB2Installed() != 1) {
    // The same answer as the library's checks give without an SDK table.
    out.json["result"] = -1;
    out.json["meaning"] = Say("Result.List.n1", "there is no SDK table of contents");
    return out.Fail(kExitFailed, NoSdkLine(data));
  }
  out.json["result"] = 0;
  out.json["meaning"] = products ? Say("Result.Products.0", "the products are listed")
                                 : Say("Result.Configs.0", "the configurations are listed");
  Lister lister = products ? (options.sdk ? &KOVInsData::GetListInstallProductZEB2
                                          : &KOVInsData::GetListInstallProduct)
                           : (options.sdk ? &KOVInsData::GetListInstallConfigZEB2
                                          : &KOVInsData::GetListInstallConfig);
  const std::vector<std::string> names = Names(data, lister);
  out.json[products ? "products" : "configurations"] = names;
  out.lines = names;
  // The sentence goes to the text output only; the JSON already has its empty array.
  if (names.empty()) {
    const std::string folder = Text(options.sdk ? data.GetUnloadDirZEB2() : data.GetUnloadDirOS());
    out.lines.push_back(
        products
            ? Say("Status.NoProduct", "No product is installed in {1}.", {folder})
            : Say("Status.NoConfiguration", "No configuration is installed in {1}.", {folder}));
  }
  AddMessages(out, TakeMessages(data));
  return out;
}

}  // namespace kovinst
