// Loads arbitrary bytes as a model file, the way the application meets a
// damaged or hostile file. Besides the sanitizers' findings (crashes, leaks,
// undefined behaviour) it checks that a failure names an offset inside the
// input, and that whatever loads can be dumped, saved, and loaded again
// from what was saved.

#include "persistence/ModelDump.h"
#include "persistence/ModelFile.h"

#include "ToolClasses.h"

#include "platform/Services.h"

#include <QByteArrayView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_modelloader: %s\n", what);
    std::abort();
  }
}

// Message boxes of the old-variant reader would only fill the log.
class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
#if defined(VELMO_FUZZ_LARGE_INPUTS)
  // Deep chains need room: inputs up to 1 MB unless the command line says
  // otherwise (a later -max_len wins).
  static std::vector<char*> args;
  static char maxLen[] = "-max_len=1048576";
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, maxLen);
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
#else
  (void)argc;
  (void)argv;
#endif
  velmo::cli::RegisterToolClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  velmo::ModelLoadResult result = velmo::LoadModelBytes(input, QStringLiteral("fuzz"));
  if (!result.ok()) {
    check(!result.error.isEmpty(), "a failed load without an error text");
    check(result.errorOffset <= static_cast<qint64>(size), "error offset beyond the input");
    return 0;
  }
  velmo::DumpModel(result.root.get(), velmo::DumpFormat::Json);
  QString error;
  const QByteArray saved = velmo::SaveModelBytes(result.root.get(), &error);
  if (!saved.isEmpty()) {
    velmo::ModelLoadResult again = velmo::LoadModelBytes(saved, QStringLiteral("saved"));
    check(again.ok(), "a saved tree does not load again");
    again.reset();
  }
  result.reset();
  return 0;
}
