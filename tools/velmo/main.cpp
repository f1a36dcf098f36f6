// velmo: the command-line companion of the field application. It needs no
// display; every command reads its input, prints to stdout and reports
// failures on stderr with a non-zero exit status.

#include "AreasCommand.h"
#include "BookCommand.h"
#include "CadastreCommands.h"
#include "DbfCommands.h"
#include "ForestCommands.h"
#include "ModelCommands.h"
#include "Output.h"
#include "RenderCommand.h"
#include "TilesCommand.h"
#include "ToolClasses.h"
#include "TransformCommand.h"
#include "WmsCommand.h"
#include "XmlCommands.h"

#include "framework/Locale.h"
#include "framework/Message.h"

#include "platform/Services.h"

#include <velmo/Version.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <memory>

namespace velmo::cli {

// The help text, printed whole to stdout for --help, -h or help, and to stderr after each usage
// error. Its closing lines give the exit statuses the dispatcher passes through: 0 done, 1 a file
// could not be read or written, 2 usage error, 3 not found.
const char* const kUsage =
    "usage: velmo [--help] [--version] <command> [arguments]\n"
    "\n"
    "Inspect and convert the data of the field application without a display.\n"
    "\n"
    "commands:\n"
    "  dump [--json] FILE   print the element tree of a model file (VLM0 or TPF0)\n"
    "  check FILE           load a model file: \"ok: N elements, M classes\", or\n"
    "                       the error and its byte offset (exit status 1)\n"
    "  convert IN OUT       load a model file (VLM0 or TPF0) and save it as VLM0;\n"
    "                       OUT is replaced only once it has been written whole\n"
    "  transform LAT LON    WGS84 latitude and longitude (degrees, \".\" or \",\" as\n"
    "                       decimal separator) to model X and Y: metres of S-JTSK in\n"
    "                       the EPSG:5514 orientation, \"X Y\" with three decimals;\n"
    "                       a position outside latitude 40..60 and longitude 5..25\n"
    "                       is an error (exit status 1)\n"
    "  transform -          the same for every \"LAT LON\" line of standard input: one\n"
    "                       \"X Y\" line each, \"-\" for a line that cannot be\n"
    "                       transformed (exit status 1 when there was any)\n"
    "  xml [--json] FILE    read an XML document and print its element tree as\n"
    "                       dump prints a model; reading errors go to stderr\n"
    "                       (exit status 1)\n"
    "  validate SCHEMA VALUES\n"
    "                       check values against the attribute types of an XML\n"
    "                       Schema file. VALUES holds one TARGET=VALUE a line\n"
    "                       (TARGET an element@attribute or the name of a simple\n"
    "                       type; empty lines and lines starting with # skipped);\n"
    "                       prints `N: TARGET = \"value\": ok`, `...: invalid:`\n"
    "                       followed by what failed, or `...: not found`. Exit\n"
    "                       status 1 when a value is invalid, 3 when a target is\n"
    "                       not in the schema\n"
    "  dbf TABLE [NUMBER]   list a dBase table (fields, then every record), or\n"
    "                       the row of object NUMBER found through the table's\n"
    "                       index (exit status 3 when it has none)\n"
    "  dbf-index TABLE      rebuild the table's index file (TABLE with .IND)\n"
    "  dbf-create DESC TABLE  create TABLE from a text description (lines\n"
    "                       NAME TYPE LENGTH [DECIMALS]) or, when DESC ends in\n"
    "                       .DBF, from the fields of a template table\n"
    "  tiles DIR            read the raster tile set DIR (its description\n"
    "                       \"MapTiles.xml\"): name, tile extension, extent and\n"
    "                       levels; levels left out are named as warnings (exit\n"
    "                       status 1 when the description is missing or unreadable)\n"
    "  tiles DIR --check    also read every tile of every level: missing and\n"
    "                       damaged tiles per level, each damaged file named (exit\n"
    "                       status 1 when a tile is damaged)\n"
    "  render PROJECT.vpx --out FILE.png [--size WxH] [--center X Y] [--scale S]\n"
    "                       open the project as the field application does and\n"
    "                       draw its map into a PNG: by default 1920x1200 pixels\n"
    "                       with the first map's extent in view\n"
    "  tiles DIR --render OUT.png [--size WxH] [--center X Y] [--scale S]\n"
    "                       draw the tile set as the map does into a PNG: by\n"
    "                       default 1920x1200 pixels with the whole set in view\n"
    "  wms URL LAYER --out OUT.png --rect MINX MINY MAXX MAXY [--size WxH]\n"
    "      [--wmts] [--png] [--version V] [--epsg N] [--max W H] [--transparent]\n"
    "      [--store DIR] [--timeout MS] [--insecure]\n"
    "                       draw one layer of a map server (WMS GetMap, or WMTS\n"
    "                       tiles with --wmts, cached in DIR/wmsoffline) for the\n"
    "                       model rectangle into a PNG (default 800x600). Exit\n"
    "                       status 1 when the server fails or answers no image,\n"
    "                       3 when it does not offer the WMTS layer\n"
    "  wms URL LAYER --wmts describe the WMTS server's matrix sets in EPSG:5514\n"
    "                       and the sets each layer links\n"
    "  wms store URL LAYER MINX MINY MAXX MAXY DIR [--name N] [--png]\n"
    "      [--version V] [--epsg N] [--pixel P] [--over X Y] [--transparent]\n"
    "      [--timeout MS] [--insecure] [--quiet]\n"
    "                       store a WMS layer offline as a tile set in DIR/N (N:\n"
    "                       the layer): 500-pixel tiles at pixel sizes halving down\n"
    "                       to P (1), \"MapTiles.xml\", only the tiles missing from\n"
    "                       an earlier run fetched; a progress bar on a terminal.\n"
    "                       Exit status 1 when a tile fails or is not an image\n"
    "  book [--tables DIR] DB ODD DIL POR PSK\n"
    "                       print the management-book sheet of a stand group from\n"
    "                       the unit database DB (\"LHC_<unit>_<year>.s3db\"; the code\n"
    "                       lists \"ciselniky.s3db\" and the volume tables are read\n"
    "                       from its directory, or the tables from DIR). Data\n"
    "                       problems are printed as warnings; exit status 3 when\n"
    "                       the stand group is not in the database\n"
    "  demo DIR [--groups N] [--seed S]\n"
    "                       write the demo data directory into DIR: system models\n"
    "                       (map/system), the project demo/Demo.vpx with its\n"
    "                       forest model of about N stand groups (default 1500)\n"
    "                       and cadastre (demo/Demo_DATA.vlm, links in\n"
    "                       demo/Demo_KN.txt), its raster stand map,\n"
    "                       management-book databases and volume tables; the same\n"
    "                       S (default 1) and N give the same bytes. Prints what\n"
    "                       it wrote and the project file\n"
    "  locate FILE X Y      the stand group of the forest model FILE at model\n"
    "                       coordinates X Y, as \"12A1 1a\" (compartment,\n"
    "                       sub-compartment, stand, blank, group); exit status 3\n"
    "                       when the point lies in no stand group\n"
    "  locate FILE --wgs84 LAT LON\n"
    "                       the same at a WGS84 position\n"
    "  locate FILE -        the same for every \"X Y\" line of standard input,\n"
    "                       loading the model once: one line each, the label or\n"
    "                       \"-\" (exit status 1 when a line was no point)\n"
    "  export FILE --geojson OUT\n"
    "                       write the stand groups of the forest model FILE as\n"
    "                       GeoJSON polygons in EPSG:5514 (JPRL, LHC, ODD, DIL,\n"
    "                       POR, PSK, PLOCHA in hectares)\n"
    "  parcels FILE ODD DIL POR\n"
    "                       the parcels and owners stand ODD DIL POR lies on, from\n"
    "                       a data model FILE holding forest and cadastre (such as\n"
    "                       demo/Demo_DATA.vlm): one line per parcel, tab-separated:\n"
    "                       area code, area name, parcel group, stand group (\"-\"\n"
    "                       for the whole stand), parcel, sheet (LV), owner number,\n"
    "                       owner name; exit status 3 when the stand is not there\n"
    "                       or lies on no parcel group\n"
    "  areas LINES.geojson OUT.geojson [--snap M]\n"
    "                       the areas the lines of LINES enclose (LineString and\n"
    "                       MultiLineString, polygon rings as closed lines; EPSG:5514)\n"
    "                       after joining them within M metres (default 0.01):\n"
    "                       GeoJSON polygons with holes, properties area (signed,\n"
    "                       m2), holes, labelX and labelY\n"
    "\n"
    "options:\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "dump output:\n"
    "  One line per element: its class and, when it stores one, its name in\n"
    "  double quotes. Beneath it, indented by two spaces, the properties the\n"
    "  file holds for it as `Name = text`, then its children.\n"
    "  An element met more than once (shared by several entities) is dumped\n"
    "  at its first place, labelled `#n`; later places read\n"
    "  `<class> \"<name>\" -> #n`. A property that refers to an element reads\n"
    "  `@<class> \"<name>\"`, followed by ` #n` when that element is part of the\n"
    "  tree; an element outside the tree (stored in place of the reference)\n"
    "  is dumped beneath the property line. Backslash, double quote and\n"
    "  control characters are escaped\n"
    "  (\\\\, \\\", \\n, \\r, \\t, \\u001F); floats use \".\" as decimal separator.\n"
    "  --json prints {\"class\": ..., \"properties\": {name: text, ...},\n"
    "  \"children\": [...]} with properties in class order; a labelled element\n"
    "  has \"id\": \"#n\", a later place is {\"class\": ..., \"ref\": \"#n\"}.\n"
    "\n"
    "Protocol texts of the loader and saver are printed on stderr as\n"
    "\"warning: <text>\". Exit status: 0 done, 1 a file could not be read or\n"
    "written, 2 usage error, 3 not found.\n";

// Writes the text as UTF-8 to stdout and adds no newline, so callers supply their own line ends.
// fwrite with the explicit byte count writes every byte, including any zero byte, where fputs
// would stop at the first one.
void printOut(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

// Prefixes "velmo: " and appends a newline on stderr. The message is passed as the %s argument
// rather than as the format, so a "%" inside it is printed as it stands.
void printError(const QString& message) {
  std::fprintf(stderr, "velmo: %s\n", message.toUtf8().constData());
}

// Reports a command-line mistake: the message, then the whole usage text, both on stderr, so
// stdout stays empty for scripts. It returns 2, the usage-error status, which main hands straight
// back as the process exit status.
int usageError(const QString& message) {
  printError(message);
  std::fputs(kUsage, stderr);
  return 2;
}

namespace {

// Texts meant for a message box: the commands report failures themselves,
// so only plain messages are passed on, as warnings.
class Messages final : public platform::UserMessages {
 public:
  // Plain messages go to stderr with a "warning: " prefix, the same form the message-bus
  // subscriber in main uses.
  void showMessage(const QString& text) override {
    std::fprintf(stderr, "warning: %s\n", text.toUtf8().constData());
  }
  // The empty body drops error texts altogether. The failing command's own stderr line and exit
  // status carry the failure, so nothing is printed twice.
  void showError(const QString&) override {}
};

}  // namespace

}  // namespace velmo::cli

// Builds the application object, answers --help and --version before any class registration, then
// installs the warning sinks and hands the remaining arguments to one command. That command's
// return value becomes the exit status.
int main(int argc, char** argv) {
  using namespace velmo::cli;
  // Drawing the demo's map labels needs fonts, which need a GUI
  // application; without a display it runs offscreen.
  const bool drawsText = argc > 1 && std::strcmp(argv[1], "demo") == 0;
  // The platform variable has to be set before the QGuiApplication below is constructed, because
  // the platform plugin is chosen at construction. A value the user already set is kept; an unset
  // or empty one becomes "offscreen".
  if (drawsText && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // One pointer holds either application type. The object lives until main returns, so it exists
  // for the whole run of whichever command is called.
  std::unique_ptr<QCoreApplication> app;
  if (drawsText) {
    app = std::make_unique<QGuiApplication>(argc, argv);
  } else {
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  // mid(1) drops the program name. For example, "velmo dump --json a.vlm" gives args ["dump",
  // "--json", "a.vlm"], so first is "dump".
  const QStringList args = QCoreApplication::arguments().mid(1);
  // A bare "velmo" prints "velmo: no command given" and the usage on stderr, then exits with 2.
  if (args.isEmpty()) return usageError(QStringLiteral("no command given"));
  const QString& first = args.front();
  // Help is recognised only in the command position. "velmo dump --help" reaches dumpCommand with
  // "--help" as its argument. Help goes to stdout with status 0, unlike the usage error.
  if (first == u"--help" || first == u"-h" || first == u"help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // The version is printed before the tool classes are registered and before the decimal separator
  // or message sinks are set up, so this path does none of that work.
  if (first == u"--version") {
    std::printf("velmo %s\n", velmo::kVersion);
    return 0;
  }

  // Every layer the tool links, so any model file of the system loads with
  // its real classes.
  velmo::cli::RegisterToolClasses();
  // Dumps are read by scripts: the same text on every machine.
  velmo::setDecimalSeparator(QChar(u'.'));
  // From here on, texts sent to the user-message service reach the Messages object above instead
  // of a message box.
  platform::setUserMessages(std::make_shared<Messages>());
  // Every bus message passes through this filter. Only a VelmoBusMessage that wraps a
  // TVelmoTextMessage whose FMessage equals 8 is printed, as "warning: <text>" on stderr;
  // everything else is ignored silently.
  platform::messageBus().subscribe([](const void*, platform::BusMessage& message) {
    // dynamic_cast yields nullptr for any other BusMessage type, so messages from other senders
    // end here.
    const auto* wrapped = dynamic_cast<velmo::VelmoBusMessage*>(&message);
    if (wrapped == nullptr) return;
    // A null payload or one of another type also fails this cast, so the check below needs no
    // separate null test for the payload.
    const auto* text = dynamic_cast<const velmo::TVelmoTextMessage*>(wrapped->message());
    if (text != nullptr && text->FMessage == 8) {
      std::fprintf(stderr, "warning: %s\n", text->FMessageText.toUtf8().constData());
    }
  });

  // The command's own arguments: for "velmo dump --json a.vlm", rest is ["--json", "a.vlm"].
  const QStringList rest = args.mid(1);
  // The dispatch compares the whole command word exactly and case-sensitively, and the first match
  // returns. No command sees the command word itself.
  if (first == u"dump") return dumpCommand(rest);
  if (first == u"check") return checkCommand(rest);
  if (first == u"convert") return convertCommand(rest);
  // "transform -" also arrives here, with rest ["-"]; telling single coordinates from standard
  // input is left to transformCommand.
  if (first == u"transform") return transformCommand(rest);
  // xml and validate come from XmlCommands.h. Their statuses add 3 for a value whose target is not
  // in the schema.
  if (first == u"xml") return xmlCommand(rest);
  if (first == u"validate") return validateCommand(rest);
  // The three dbf commands are separate words, so "dbf-index" never matches "dbf" here.
  if (first == u"dbf") return dbfCommand(rest);
  if (first == u"dbf-index") return dbfIndexCommand(rest);
  if (first == u"dbf-create") return dbfCreateCommand(rest);
  if (first == u"tiles") return tilesCommand(rest);
  if (first == u"wms") return wmsCommand(rest);
  if (first == u"book") return bookCommand(rest);
  // This is the only command that main starts with a QGuiApplication, and possibly the offscreen
  // platform, because its map labels need fonts.
  if (first == u"demo") return demoCommand(rest);
  if (first == u"locate") return locateCommand(rest);
  if (first == u"export") return exportCommand(rest);
  if (first == u"parcels") return parcelsCommand(rest);
  // The render command runs under the plain QCoreApplication chosen above, because only "demo"
  // switches to the GUI application.
  if (first == u"render") return renderCommand(rest);
  if (first == u"areas") return areasCommand(rest);
  // Any other first word reaches this line, including an option main does not know such as "-v".
  // For example, "velmo foo" prints "velmo: unknown command 'foo'", then the usage, and exits with
  // 2.
  return usageError(QStringLiteral("unknown command '%1'").arg(first));
}
