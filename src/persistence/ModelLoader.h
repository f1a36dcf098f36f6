#pragma once
// Reading model files.
//
// TVelmoLoader keeps the per-file class list, maps stored properties onto
// the current classes by name, converts and assigns values and owns the
// elements read until the load has succeeded. TStreamLoader reads the bytes
// of a "VLM0" file (and hands "TPF0" streams to TLoader); TLoad reads a file.
//
// Input is hostile: every length and count is checked against the bytes
// that remain, the first damaged record ends the load with a ModelFileError
// naming its byte offset, and then every element created so far is freed.
// Element nesting (child lists and elements written in place) is bounded by
// kMaxNestingDepth and kMaxInlineDepth. After a successful load, elements
// that are neither reachable from the result through child lists nor
// referenced by a property of a reachable element are freed as well; the
// caller owns the result.
//
// Kind-8 protocol texts report unknown classes, lost properties and changed
// property kinds.
//
// The result is the element of the last top-level record (the element
// before it when that is the end marker TYouShallNotPass), and an element
// written in place is the element of the last record of its list: the
// records nested inside those come after them in the file but are not the
// root or the value. A value is assigned only to a property the class stores
// (a file cannot set an ID or a tool's input); a value of a compatible kind
// (Integer and Int64, Char and WChar, the string kinds) is assigned as the
// current kind. Child lists that form a cycle are refused (no saver writes
// one, and the framework's recursive walks would not end); the element
// numbers in element records are not needed (the position in the file says
// the same) and not checked; a child number -1, which older savers wrote for
// children they had written in place, is skipped; bytes after the final list
// end are ignored. Message classes (TVelmoMessage and descendants) are
// refused: destroying a message destroys its Data, which a file must not
// choose.

#include "framework/BulkMemory.h"
#include "framework/Tool.h"
#include "persistence/ModelFormat.h"
#include "persistence/ValueStream.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace velmo {

class TVelmoLoader : public TTool {
  VELMO_CLASS(TVelmoLoader, TTool)

 public:
  TVelmoLoader();
  ~TVelmoLoader() override;

  // The elements read so far, in element-number order, as a list that does
  // not own them; null outside a load.
  TElement* Get_Container();

  // After a load: the elements written in place that no list holds, kept
  // because a property of the tree refers to them. A class that owns what
  // its property refers to frees them with itself; any still alive once the
  // tree is gone are the caller's to free.
  std::vector<WeakRef<TElement>> TakeUnheld();

  // The protocol texts (kind 8) of the last load, in order; they are also
  // sent as messages with no receiver.
  QStringList TakeProtocol() { return std::move(protocol_); }

 protected:
  // One stored property of a class record, mapped onto the current class.
  struct PropertyMapping {
    QString name;                            // as stored
    int32_t storedKind = 0;                  // as stored (tkChar read as tkWChar)
    int trueIndex = -1;                      // in the current class, -1 when lost or incompatible
    const PropertyInfo* property = nullptr;  // the current property, null when lost
    bool lost = false;
    bool typeMishmash = false;  // converted through its text
    // A plain number stored as the property's own kind goes to its setter
    // directly (see DirectNumber).
    enum class Direct : uint8_t { No, Real, Integer } direct = Direct::No;
  };
  struct ClassEntry {
    QString name;  // the class name, or the stored name + " ?" for an unknown class
    const ClassInfo* cls = nullptr;
    bool elementClass = false;  // its instances are elements
    bool edgeless = false;      // LeadsNowhere(*cls): a vertex
    std::vector<PropertyMapping> mappings;
  };
  // A value as read from a file, before conversion to the current kind.
  struct LoadedValue {
    int32_t integer = 0;
    double real = 0.0;
    QString text;
    QChar character;
    TElement* element = nullptr;
  };

  void Protocol(const QString& text);

  // Starts a load: empty container and class list, with room for the
  // elements a file of that many bytes is likely to hold.
  void BeginLoad(qsizetype bytes = 0);
  // Ends a successful load: frees what the result does not hold, keeps the
  // rest and hands the result over.
  Owned<TElement> FinishLoad(TElement* result);
  // Ends a failed load: frees every element created.
  void AbortLoad();

  // Adds the class record of a file; offset is where the record begins.
  void AddClassEntry(const QString& storedName, qint64 offset);
  void AddPropertyMapping(const QString& name, int32_t storedKind);
  int ClassCount() const { return static_cast<int>(classes_.size()); }
  const ClassEntry& ClassAt(int index) const { return classes_[static_cast<size_t>(index)]; }

  // Creates an element of the class entry and appends it to the container.
  TElement* NewRecordElement(int classIndex, qint64 offset);
  // Number of elements read so far.
  qsizetype ContainerSize() const { return static_cast<qsizetype>(container_.size()); }
  TElement* ContainerAt(qsizetype position) const {
    return container_[static_cast<size_t>(position)];
  }
  // Records the nesting depth of the element at position from its deepest
  // child; throws ModelFileError beyond kMaxNestingDepth.
  void CompleteRecord(qsizetype position, int32_t deepestChild, qint64 offset);
  int32_t DepthAt(qsizetype position) const { return depth_[static_cast<size_t>(position)]; }

  // Whether the element, given value through a property, took it over as an
  // owner (a shared or owned field, an adopting setter).
  static bool Adopted(TElement& element, const PropertyMapping& mapping, const TElement& value);

  // Converts a value read by its stored kind and assigns it to the element.
  void AssignValue(TElement& element, const ClassEntry& entry, const PropertyMapping& mapping,
                   const LoadedValue& value);
  // Reports a setter that refused its value.
  void SetError(const ClassEntry& entry, const PropertyMapping& mapping);

  int inlineDepth_ = 0;
  // A child list or an adopting property met an element whose record was
  // still being read: the file may make elements own each other.
  bool mayCycle_ = false;
  // Some value referred to a record still being read: only then can child
  // lists lead back.
  bool reachedBack_ = false;

 private:
  std::deque<ClassEntry> classes_;  // stable references while records nest
  BulkVector<TElement*> container_;
  // Where each element's record begins (a model file is below 4 GiB) and
  // how deep it nests (at most kMaxNestingDepth): four and two bytes beside
  // each of a large unit's two million elements while it loads.
  BulkVector<uint32_t> offsets_;
  BulkVector<int16_t> depth_;
  BulkVector<uint8_t> edgeless_;  // the record's ClassEntry::edgeless
  std::vector<WeakRef<TElement>> unheld_;
  QStringList protocol_;
  bool loading_ = false;
  Owned<TQuickEntity> containerView_;
  // Elements read from the file that were handed to element-valued setters.
  // While such a setter replaces one of them it is held here, so that a
  // setter that frees its former element (ExchangeFieldElement) cannot free
  // an element the load still refers to.
  std::unordered_set<const TElement*> assigned_;
  Owned<TQuickEntity> replaced_;
  // The memory the elements of a load are built in, while it runs.
  std::unique_ptr<ElementPool> pool_;
  std::optional<ElementPool::Scope> poolScope_;  // ends before pool_
};

// The stream format of a model file.
class TStreamLoader : public TVelmoLoader {
  VELMO_CLASS(TStreamLoader, TVelmoLoader)

 public:
  TStreamLoader() = default;

  // Reads a model file held in memory ("VLM0", or "TPF0" through TLoader).
  // sourceName names it in texts. The result is null when the file holds no
  // element. Throws ModelFileError.
  Owned<TElement> LoadFromBytes(QByteArrayView data, const QString& sourceName);
  // The same for a file read for this one pass, whose bytes go as it is read.
  Owned<TElement> LoadFromFile(ModelFileBytes& bytes, const QString& sourceName);

 private:
  // Reads a record list; returns the element of its last element record
  // (and of the one before, for the end marker), null when there is none.
  // lastPosition (when given) receives the container position of the last
  // element read.
  TElement* ReadRecordList(ValueReader& reader, TElement** beforeLast,
                           qsizetype* lastPosition = nullptr);
  void ReadClassRecord(ValueReader& reader, qint64 start);
  // Answers the depth of the deepest element the element took over as its
  // owner through a property (0 for none).
  int32_t ReadProperties(ValueReader& reader, TElement& element, int32_t classIndex);
  TElement* ReadReference(ValueReader& reader, const ClassEntry& entry,
                          const PropertyMapping& mapping, qint64 start, qsizetype* position);
  void ReadChildren(ValueReader& reader, TElement& element, qsizetype position, qint64 start,
                    int32_t deepestOwned);
  // Reads and assigns a value the mapping sends directly to its setter (a
  // plain number); false, reading nothing, for any other.
  bool DirectNumber(ValueReader& reader, TElement& element, const ClassEntry& entry,
                    const PropertyMapping& mapping);
  void ReportProgress(const ValueReader& reader);

  QString sourceName_;
  ModelFileBytes* passing_ = nullptr;  // told what the reader has passed
  std::vector<int32_t> childNumbers_;  // of the child list being read
  qint64 lastReported_ = 0;
  bool progress_ = false;
};

// Loads the model file FileName; afterwards Output is the root read (the
// caller owns it), null when the file holds no element.
class TLoad : public TStreamLoader {
  VELMO_CLASS(TLoad, TStreamLoader)

 public:
  TLoad() = default;
  explicit TLoad(const QString& fileName) : FFileName(fileName) {}

  QString FFileName;
  QString GetFileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }

  // Throws ModelFileError: empty name ("Chybné jméno souboru : "), missing
  // file ("Soubor ... neexistuje!"), unknown file type, damaged content.
  void DoIt() override;
};

}  // namespace velmo
