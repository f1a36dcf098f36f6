#pragma once
// Helpers of the model-file tests.

#include "framework/Message.h"
#include "framework/Tool.h"
#include "persistence/ModelFile.h"
#include "persistence/ModelFormat.h"
#include "persistence/ValueStream.h"

#include "TestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <string>
#include <vector>

namespace velmo::test {

inline std::string hex(const QByteArray& data) {
  return data.toHex(' ').toUpper().toStdString();
}

inline QByteArray fromHex(const char* text) {
  return QByteArray::fromHex(QByteArray(text));
}

inline QString dataPath(const QString& name) {
  return QStringLiteral(VELMO_TEST_DATA "/persistence/") + name;
}

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// Every framework message published while it lives, as kind, sender and
// text (progress messages also carry their numbers).
class BusRecorder {
 public:
  struct Entry {
    int kind;
    const void* sender;
    QString text;
    int32_t maximum = 0;
    int32_t progress = 0;
  };

  BusRecorder() {
    token_ = platform::messageBus().subscribe([this](const void*, platform::BusMessage& message) {
      const auto* wrapped = dynamic_cast<VelmoBusMessage*>(&message);
      if (wrapped == nullptr || wrapped->message() == nullptr) return;
      const TVelmoMessage* m = wrapped->message();
      Entry entry{m->FMessage, m->FSender, {}};
      if (const auto* text = dynamic_cast<const TVelmoTextMessage*>(m))
        entry.text = text->FMessageText;
      if (const auto* progress = dynamic_cast<const TProgressMessage*>(m)) {
        entry.text = progress->FProcessName;
        entry.maximum = progress->FMaxProgress;
        entry.progress = progress->FProgress;
      }
      entries.push_back(entry);
      if (onMessage) onMessage(entry);
    });
  }
  ~BusRecorder() { platform::messageBus().unsubscribe(token_); }
  BusRecorder(const BusRecorder&) = delete;
  BusRecorder& operator=(const BusRecorder&) = delete;

  QStringList texts(int kind) const {
    QStringList out;
    for (const Entry& e : entries) {
      if (e.kind == kind) out.append(e.text);
    }
    return out;
  }

  std::vector<Entry> entries;
  std::function<void(const Entry&)> onMessage;

 private:
  int token_ = 0;
};

// A list of element numbers.
inline void writeNumbers(ValueWriter& w, std::initializer_list<int> numbers) {
  w.writeListStart();
  for (const int n : numbers) w.writeInteger(n);
  w.writeListEnd();
}

// Builds model files value by value, for files no saver writes.
class FileBuilder {
 public:
  FileBuilder() {
    w.writeRaw("VLM0");
    w.writeString(u"KAPRADKA");
    w.writeString(u"4.0 BETA");
    w.writeString(u"No comment");
    w.writeListStart();
  }
  void classRecord(const QString& name, int number,
                   const std::vector<std::pair<QString, int>>& properties) {
    w.writeInteger(-1);
    w.writeString(name);
    w.writeInteger(number);
    w.writeListStart();
    for (const auto& [property, kind] : properties) {
      w.writeString(property);
      w.writeInteger(kind);
    }
    w.writeListEnd();
  }
  void element(int classNumber, int number) {
    w.writeInteger(classNumber);
    w.writeInteger(number);
    w.writeListStart();
  }
  void index(int propertyIndex) { w.writeInteger(propertyIndex); }
  // A property entry: the property's index in the class record, then its
  // value.
  void text(int propertyIndex, QStringView value) {
    index(propertyIndex);
    w.writeString(value);
  }
  void integer(int propertyIndex, int32_t value) {
    index(propertyIndex);
    w.writeInteger(value);
  }
  void real(int propertyIndex, double value) {
    index(propertyIndex);
    w.writeFloat(value);
  }
  // An element written in place as a property's value: its records follow,
  // then endInPlace().
  void inPlace(int propertyIndex) {
    index(propertyIndex);
    w.writeInteger(kInlineReference);
    w.writeListStart();
  }
  void endInPlace() { w.writeListEnd(); }
  void noChildren() {
    w.writeListEnd();
    w.writeInteger(0);
  }
  void children(std::initializer_list<int> numbers) {
    w.writeListEnd();
    w.writeInteger(1);
    writeNumbers(w, numbers);
  }
  QByteArray finish() {
    w.writeListEnd();
    return w.takeData();
  }

  ValueWriter w;
};

// Builds files of the old variant ("TPF0") record by record: each record is
// the class name and the element's own payload, which starts with its ID.
class OldFileBuilder {
 public:
  OldFileBuilder() {
    w.writeRaw("TPF0");
    w.writeListStart();
  }
  void element(QStringView className, int32_t id) {
    w.writeString(className);
    w.writeInteger(id);
  }
  // An entity's children, as numbers of the records before.
  void children(std::initializer_list<int> numbers) { writeNumbers(w, numbers); }
  QByteArray finish() {
    w.writeListEnd();
    return w.takeData();
  }

  ValueWriter w;
};

}  // namespace velmo::test
