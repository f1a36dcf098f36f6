#pragma once
// Shared pieces of the tool, world and bus tests: a concrete main tool that
// records what reaches its callbacks.

#include "framework/Tool.h"
#include "framework/World.h"

#include "TestSupport.h"

#include <QString>

#include <ostream>
#include <vector>

namespace velmo::test {

// One call of the progress callback.
struct ProgressCall {
  int32_t id = 0;
  int32_t event = 0;
  QString name;
  QString text;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t progress = 0;
  bool operator==(const ProgressCall&) const = default;
};

inline void PrintTo(const ProgressCall& c, std::ostream* os) {
  *os << "{id " << c.id << ", event " << c.event << ", \"" << c.name.toStdString() << "\", \""
      << c.text.toStdString() << "\", " << c.minimum << ", " << c.maximum << ", " << c.progress
      << "}";
}

class TTestMainTool : public TOldMainTool {
 public:
  explicit TTestMainTool(TWorld* world = nullptr) : TOldMainTool(nullptr, world) {}
  TElement* GetOptions() override { return options; }
  void SetOptions(TElement* value) override { options = value; }

  // Installs callbacks that record into the vectors below.
  void Record() {
    SetOn_Progress_Event([this](int32_t id, int32_t event, const QString& name, const QString& text,
                                int32_t minimum, int32_t maximum, int32_t progress) {
      progress_.push_back({id, event, name, text, minimum, maximum, progress});
    });
    SetOn_Protocol_Event([this](const QString& text) { protocol_.push_back(text); });
  }

  TElement* options = nullptr;
  std::vector<ProgressCall> progress_;
  std::vector<QString> protocol_;
};

// The ID the progress callback reports for an element.
inline int32_t ProgressId(const TElement* e) {
  return static_cast<int32_t>(static_cast<uint32_t>(e->liveHandle()));
}

}  // namespace velmo::test
