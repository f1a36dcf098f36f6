// velmo: the command-line companion of the field application. It needs no
// display; every command reads its input, prints to stdout and reports
// failures on stderr with a non-zero exit status.

#include <velmo/Version.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

const char* const kUsage =
    "usage: velmo [--help] [--version] <command> [arguments]\n"
    "\n"
    "Inspect and convert the data of the field application without a display.\n"
    "\n"
    "options:\n"
    "  --help       show this text and exit\n"
    "  --version    show the version and exit\n";

int usageError(const QString& message) {
  std::fprintf(stderr, "velmo: %s\n%s", qPrintable(message), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) return usageError(QStringLiteral("no command given"));
  const QString& first = args.front();
  if (first == u"--help" || first == u"-h" || first == u"help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (first == u"--version") {
    std::printf("velmo %s\n", velmo::kVersion);
    return 0;
  }
  return usageError(QStringLiteral("unknown command '%1'").arg(first));
}
