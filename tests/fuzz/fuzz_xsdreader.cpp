// Reads arbitrary bytes as an XML Schema (and as a DTD text) and checks
// values against every type of the model that comes out: no crash, leak,
// hang or undefined behaviour, whatever the schema declares (type loops,
// unions without members, patterns of any shape, numbers that are none).

#include "persistence/Registration.h"
#include "persistence/SchemaModel.h"
#include "persistence/XmlText.h"
#include "persistence/XsdLoad.h"

#include "platform/Services.h"

#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

class Silent final : public platform::UserMessages {
 public:
  void showMessage(const QString&) override {}
  void showError(const QString&) override {}
};

// Includes resolve here: an empty directory.
const QString& baseDirectory() {
  static QTemporaryDir dir;
  static const QString path = dir.path();
  return path;
}

void checkAll(velmo::Txs_Attribute& attribute, const QStringList& values) {
  for (const QString& value : values) {
    QString errors;
    const bool ok = attribute.CheckRestriction(value, errors);
    if (ok && !errors.isEmpty()) {
      std::fprintf(stderr, "fuzz_xsdreader: an accepted value with error texts\n");
      std::abort();
    }
  }
  attribute.GetIsRestriction();
}

}  // namespace

// Enumerations are sorted entities, which compare names with the platform's
// collator. Qt makes one per thread on first use and keeps it in the
// thread's storage; without an application object nothing frees it before
// the leak check at exit. That one object is not a finding.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
  return "leak:QCollator::defaultCompare\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmo::RegisterPersistenceClasses();
  platform::setUserMessages(std::make_shared<Silent>());
  baseDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = velmo::xml::decodeSource(input).text;
  // Values to check: a few fixed ones and the input's last line.
  QStringList values{QString(),
                     QStringLiteral("0"),
                     QStringLiteral("-1.5"),
                     QStringLiteral("abc"),
                     QStringLiteral("ABC12"),
                     QStringLiteral("___"),
                     QStringLiteral("\U0001F332")};
  const qsizetype lastLine = text.lastIndexOf(u'\n');
  values.append(text.sliced(lastLine + 1).left(64));

  velmo::SchemaReadResult read = velmo::ReadSchemaText(text, baseDirectory());
  if (read.model) {
    velmo::TDTDModel& model = *read.model;
    if (velmo::Txs_SimpleTypes* types = model.Getxs_SimpleTypes()) {
      for (velmo::TElement* child : types->Elements()) {
        if (auto* type = dynamic_cast<velmo::Txs_Attribute*>(child)) checkAll(*type, values);
      }
    }
    for (velmo::TElement* child : model.GetDTDElements()->Elements()) {
      auto* element = dynamic_cast<velmo::TDTDModelElement*>(child);
      if (element == nullptr) continue;
      element->GetEmpty();
      if (element->GetNoAttributes()) continue;
      for (velmo::TElement* a : element->GetAttributes()->Elements()) {
        if (auto* attribute = dynamic_cast<velmo::Txs_Attribute*>(a)) checkAll(*attribute, values);
      }
    }
  }
  read.model.reset();

  auto dtd = velmo::Create<velmo::TDTDModel>();
  dtd->DTDText() = text.split(u'\n');
  dtd->ProcessDTD();
  return 0;
}
