#include "persistence/ModelSaver.h"

#include "framework/BulkMemory.h"
#include "framework/ClassBuilder.h"
#include "framework/ClassRegistry.h"
#include "framework/Message.h"
#include "framework/PointerMap.h"
#include "framework/TreeWalk.h"

#include "platform/Services.h"

#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace velmo {

// ---- the walk ----------------------------------------------------------------

namespace {

// The per-save table of elements. While a save runs, an element it has met
// carries its entry number in its ID, and once written its number in the
// file (as every saved element does afterwards), so finding it costs no
// look-up in a map over millions of addresses. An entry counts only when it
// names the element back, so an ID left by an earlier walk or save never
// passes for an entry. The few elements whose ID goes back to what it was
// meanwhile (an element outside the tree, written in place) are kept in a
// small map. Entries live in blocks that never move, so references to them
// stay valid while the table grows.
template <class Info>
class ElementTable {
 public:
  ElementTable() = default;
  ElementTable(const ElementTable&) = delete;
  ElementTable& operator=(const ElementTable&) = delete;
  // An element never numbered gets its own ID back.
  ~ElementTable() {
    for (size_t i = 0; i < count_; ++i) {
      const Entry& met = entry(i);
      if (!met.numbered && met.element->FID == static_cast<int32_t>(i)) {
        met.element->FID = met.formerId;
      }
    }
  }

  Info& operator[](TElement* e) {
    if (Info* found = find(e)) return *found;
    if (count_ % kBlock == 0) {
      blocks_.emplace_back(static_cast<Entry*>(AllocateBulk(kBlock * sizeof(Entry))));
    }
    Entry& added = *new (&entry(count_)) Entry{e, e->FID, {}, false};
    e->FID = static_cast<int32_t>(count_++);
    return added.info;
  }

  // Room for count file numbers.
  void reserve(size_t count) { numbered_.reserve(count); }

  Info* find(const TElement* e) {
    const ptrdiff_t slot = slotOf(e);
    return slot < 0 ? nullptr : &entry(static_cast<size_t>(slot)).info;
  }

  // The ID e had before the save (e is in the table).
  int32_t formerId(const TElement* e) { return entry(knownSlot(e)).formerId; }

  // Gives e (in the table, not numbered yet) its number in the file as its ID.
  void setNumber(TElement* e, int32_t number) {
    const size_t slot = knownSlot(e);
    const auto index = static_cast<size_t>(number);
    if (index >= numbered_.size()) numbered_.resize(index + 1);
    numbered_[index] = static_cast<uint32_t>(slot);
    entry(slot).numbered = true;
    e->FID = number;
  }

  // Gives e (in the table) its own ID back while keeping its entry.
  void restoreId(TElement* e) {
    const size_t slot = knownSlot(e);
    others_[e] = slot;
    entry(slot).numbered = false;
    e->FID = entry(slot).formerId;
  }

  size_t size() const { return count_; }

  // The entry number of e, -1 when it has none.
  ptrdiff_t slotOf(const TElement* e) const {
    const int32_t id = e->FID;
    if (id >= 0) {
      const auto index = static_cast<size_t>(id);
      if (index < count_ && entry(index).element == e) return id;
      if (index < numbered_.size() && entry(numbered_[index]).element == e) {
        return static_cast<ptrdiff_t>(numbered_[index]);
      }
    }
    if (others_.size() == 0) return -1;
    const size_t* slot = others_.get(e);
    return slot == nullptr ? -1 : static_cast<ptrdiff_t>(*slot);
  }

 private:
  // 24 bytes for a small Info: the table holds every element of the model.
  struct Entry {
    TElement* element = nullptr;
    int32_t formerId = -1;
    Info info;
    bool numbered = false;  // its ID is its number in the file
  };
  // Entries are made as elements are met, in blocks of a large page each.
  static_assert(std::is_trivially_destructible_v<Entry>);
  static constexpr size_t kBlock = std::bit_floor(kLargePageSize / sizeof(Entry));
  struct FreeBlock {
    void operator()(Entry* block) const noexcept { FreeBulk(block, kBlock * sizeof(Entry)); }
  };

  Entry& entry(size_t slot) const { return blocks_[slot / kBlock][slot % kBlock]; }

  size_t knownSlot(const TElement* e) const {
    const ptrdiff_t slot = slotOf(e);
    if (slot < 0) {
      // Only a getter changing other elements' IDs meanwhile could lose one.
      throw ModelFileError(e->className() +
                           QStringLiteral(": its ID changed while the model was being saved"));
    }
    return static_cast<size_t>(slot);
  }

  std::vector<std::unique_ptr<Entry[], FreeBlock>> blocks_;
  size_t count_ = 0;
  BulkVector<uint32_t> numbered_;  // entry number by file number
  PointerMap<size_t> others_;
};
}  // namespace

struct TVelmoSaver::Walk {
  struct Info {
    int32_t number = -1;     // element number once its record has begun
    uint8_t open = 0;        // how many running walks have it on their path
    bool walkStart = false;  // a running walk writes it as its last record
    bool inTree = false;     // reachable from the root through child lists
    // Entering it through a reference met an element that must be written
    // after the referring one; it is not entered that way again.
    bool blocked = false;
  };
  // A walk has an element on its path once at most, and walks nest only as
  // deep as elements are written in place.
  static_assert(kMaxInlineDepth + 1 <= std::numeric_limits<uint8_t>::max());

  Walk(TVelmoSaver& owner, TElement* rootElement) : saver(owner), root(rootElement) {}

  TVelmoSaver& saver;
  TElement* root;
  ElementTable<Info> elements;
  std::unordered_map<const ClassInfo*, int32_t> classes;
  const ClassInfo* lastClass = nullptr;
  int32_t lastClassNumber = -1;
  int32_t counter = 0;
  BulkVector<int32_t> depth;  // by element number; 0 until the record is complete
  int inlineDepth = 0;
  bool progress = false;
  const std::type_info* writableType = nullptr;  // of the last element process() wrote
  const std::type_info* leafType = nullptr;      // of the last element found to lead nowhere
  // What each class can store. A zero is left out only when the class's own
  // default is zero too; otherwise loading would bring back the default
  // instead of the zero.
  StorableProperties storable;

  // Room for the elements collectTree found, in the tables by element
  // number.
  void reserve() {
    elements.reserve(elements.size());
    depth.reserve(elements.size());
  }

  // Marks the tree's elements and returns the number of child-list entries
  // of its entities, each entity counted once (the progress maximum).
  int64_t collectTree() {
    // The table of elements is the set of those seen: no walk state of its
    // own, and one look-up per child-list entry.
    int64_t entries = 0;
    std::vector<std::pair<const TEntity*, size_t>> frames;
    auto visit = [&](TElement* e) {
      Info& info = elements[e];
      if (info.inTree) return;
      info.inTree = true;
      if (const auto* entity = e->AsEntity()) {
        entries += static_cast<int64_t>(entity->Elements().size());
        frames.emplace_back(entity, 0);
      }
    };
    visit(root);
    while (!frames.empty()) {
      const auto children = frames.back().first->Elements();
      const size_t next = frames.back().second++;
      if (next >= children.size()) {
        frames.pop_back();
      } else if (children[next] != nullptr) {
        visit(children[next]);
      }
    }
    return entries;
  }

  // Writes start and what it holds that is not written yet, in post-order:
  // an element's children first, then the elements of the tree its
  // properties refer to that are not written yet (so that the references
  // can be numbers), then the element; start is the last record.
  //
  // Walks nest: an element is written in place (inside the record of the
  // element whose property refers to it) by a walk of its own. Such a walk
  // may descend again into entities an outer walk is still descending
  // into: it completes them, and the outer walk finds them written.
  void walk(TElement* start) {
    Info& first = elements[start];
    if (first.number >= 0) return;
    first.walkStart = true;

    // What the walk keeps per element on its path, beside the path itself.
    struct Frame {
      Info* info = nullptr;
      const TEntity* entity = nullptr;
      bool byReference = false;  // entered as the element a property refers to
      bool childrenDone = false;
      size_t nextChild = 0;
      std::vector<TElement*> targets;
      size_t nextTarget = 0;
    };
    std::vector<Frame> frames;
    // The outermost walk sees the whole tree, numbered by the table; walks
    // of elements written in place see a part of it.
    TreeWalk tree(WalkEdges::Children);
    if (inlineDepth == 0) {
      tree.IndexBy([this](const TElement* e) { return elements.slotOf(e); }, elements.size());
    }
    bool enteringByReference = false;

    // An element met through a child list cannot be written yet: it is on
    // this walk's path at position `below` (or, -1, written last by
    // another walk). When an element entered through a reference holds it,
    // that entry is given up (the reference is then written in place or
    // left out) with everything begun above it; what was written meanwhile
    // stays written. Otherwise it closes a cycle of child lists and is left
    // out of its entity's list. Answers whether frames were given up.
    auto cannotWrite = [&](int32_t below) {
      for (auto r = static_cast<int32_t>(frames.size()) - 1; r > below; --r) {
        if (!frames[static_cast<size_t>(r)].byReference) continue;
        frames[static_cast<size_t>(r)].info->blocked = true;
        while (static_cast<int32_t>(frames.size()) > r) {
          --frames.back().info->open;
          frames.pop_back();
        }
        tree.Abandon(r);
        return true;
      }
      return false;
    };
    auto pathPosition = [&](const TElement* e) {
      const auto& path = tree.Path();
      for (auto i = static_cast<int32_t>(path.size()) - 1; i >= 0; --i) {
        if (path[static_cast<size_t>(i)] == e) return i;
      }
      return int32_t{-1};
    };

    tree.enter = [&](const TreeWalk::Step& step) {
      Info& info = elements[step.element];
      ++info.open;
      Frame frame;
      frame.info = &info;
      frame.entity = step.element->AsEntity();
      frame.byReference = enteringByReference;
      frames.push_back(std::move(frame));
      return TreeWalk::Descend::Yes;
    };
    // The next element to write before the one on top: its children, then
    // the elements of the tree its properties refer to.
    tree.nextEdge = [&](TElement& e) -> TElement* {
      Frame& top = frames.back();
      while (!top.childrenDone) {
        const auto children = top.entity ? top.entity->Elements() : std::span<TElement* const>{};
        if (top.nextChild >= children.size()) {
          top.childrenDone = true;
          const ClassInfo& cls = e.classInfo();
          const int32_t formerId = elements.formerId(&e);
          for (const int index : cls.storedReferences) {
            const PropertyInfo& p = cls.properties[static_cast<size_t>(index)];
            const auto entry = storedValue(e, formerId, p);
            if (!entry || entry->kind != StoredEntry::Kind::Reference) continue;
            const Info* info = elements.find(entry->element);
            if (info != nullptr && info->inTree && info->number < 0) {
              top.targets.push_back(entry->element);
            }
          }
          break;
        }
        TElement* child = children[top.nextChild++];
        if (child == nullptr) continue;
        Info& info = elements[child];
        if (info.number >= 0) continue;  // written, or its record is being written
        if (info.open > 0 && tree.OnPath(child)) {
          if (cannotWrite(pathPosition(child))) return nullptr;
        } else if (info.walkStart) {
          if (cannotWrite(-1)) return nullptr;
        } else if (leadsNowhere(*child)) {
          // It leads nowhere (a vertex): entering and leaving it would
          // only write it.
          process(child, info);
        } else {
          enteringByReference = false;
          return child;
        }
      }
      while (top.nextTarget < top.targets.size()) {
        TElement* target = top.targets[top.nextTarget++];
        const Info& info = elements[target];
        if (info.number < 0 && info.open == 0 && !info.blocked) {
          enteringByReference = true;
          return target;
        }
      }
      return nullptr;
    };
    tree.leave = [&](const TreeWalk::Step& step) {
      Info& info = *frames.back().info;
      --info.open;
      frames.pop_back();
      process(step.element, info);
    };
    tree.Run(start);
    elements[start].walkStart = false;
  }

  // LeadsNowhere of e's class. Its C++ class decides, and a model's vertices
  // come in runs.
  bool leadsNowhere(const TElement& e) {
    const std::type_info& type = typeid(e);
    if (&type == leafType) return true;
    if (!LeadsNowhere(e.classInfo())) return false;
    leafType = &type;
    return true;
  }

  // Whether target can be written in place now: nothing it holds through
  // child lists that is not written yet is the last record of a running
  // walk (the root, an element being written in place around this point).
  bool writableInPlace(TElement* target) {
    bool writable = true;
    TreeWalk tree;
    tree.edges = [&](TElement& e, std::vector<TElement*>& out) {
      if (const auto* entity = e.AsEntity()) {
        for (TElement* child : entity->Elements()) {
          const Info* c = child != nullptr ? elements.find(child) : nullptr;
          if (child != nullptr && (c == nullptr || c->number < 0)) out.push_back(child);
        }
      }
    };
    tree.enter = [&](const TreeWalk::Step& step) {
      const Info* info = elements.find(step.element);
      if (info != nullptr && info->walkStart) {
        writable = false;
        tree.Stop();
      }
      return TreeWalk::Descend::Yes;
    };
    tree.Run(target);
    return writable;
  }

  int32_t classNumber(const ClassInfo& cls) {
    if (&cls == lastClass) return lastClassNumber;
    auto it = classes.find(&cls);
    if (it == classes.end()) {
      if (GetVelmoClass(cls.name) == nullptr) {
        saver.Protocol(cls.name + QStringLiteral(" - Unknown class !"));
        RegisterVelmoClass(&cls);
      }
      const auto number = static_cast<int32_t>(classes.size());
      it = classes.emplace(&cls, number).first;
      saver.WriteClassRecord(cls, number);
      for (const PropertyInfo& p : cls.properties) {
        if (!p.storedAtClassLevel()) continue;
        const QString prefix =
            cls.name + QStringLiteral(" property \"") + p.name + QStringLiteral("\"");
        if (!p.hasGetter() || !p.hasSetter()) {
          saver.Protocol(prefix + QStringLiteral(" is Read or Write Only!"));
        } else if (p.kind == TypeKind::tkClass &&
                   (p.propClass == nullptr || !p.propClass->isElementClass())) {
          saver.Protocol(prefix + QStringLiteral(" is not Element!"));
        }
      }
    }
    lastClass = &cls;
    lastClassNumber = it->second;
    return it->second;
  }

  void writeReference(int index, TElement* target, const TElement& owner, const PropertyInfo& p) {
    const Info* known = elements.find(target);
    if (known != nullptr && known->number >= 0) {
      saver.WriteReference(index, known->number);
      return;
    }
    if (!writableInPlace(target)) {
      // It holds (or is) an element whose record must come after this one:
      // the root, or an element written in place around this record.
      QString what = target->className();
      if (target->StoreName()) what += QStringLiteral(" \"") + target->GetName() + u'"';
      saver.Protocol(owner.className() + QStringLiteral(" property \"") + p.name +
                     QStringLiteral("\" refers to ") + what +
                     QStringLiteral(", which can only be written after it: the reference "
                                    "is not stored"));
      return;
    }
    if (inlineDepth >= kMaxInlineDepth) {
      throw ModelFileError(QStringLiteral("elements written in place nest deeper than %1 levels")
                               .arg(kMaxInlineDepth));
    }
    // Written in place. An element of the tree keeps its number and is
    // written once; one outside the tree is written again at every
    // reference and loads as a separate element each time.
    const bool inTree = known != nullptr && known->inTree;
    saver.WriteInlineStart(index);
    ++inlineDepth;
    walk(target);
    --inlineDepth;
    saver.WriteInlineEnd();
    if (!inTree) {
      elements[target].number = -1;
      elements.restoreId(target);
    }
  }

  void process(TElement* e, Info& info) {
    if (info.number >= 0) return;
    // Checked once for a run of elements of one C++ class (a line's
    // vertices): the class decides both.
    if (const std::type_info& type = typeid(*e); &type != writableType) {
      if (e->isInstanceOf(TVelmoMessage::staticClass())) {
        throw ModelFileError(e->className() +
                             QStringLiteral(" is a message, which a model file cannot hold"));
      }
      if (!HasOwnDeclaration(*e)) {
        throw ModelFileError(
            QStringLiteral("an element of a class derived from ") + e->className() +
            QStringLiteral(" without a declaration of its own would be saved as ") +
            e->className());
      }
      writableType = &type;
    }
    const int32_t number = counter++;
    info.number = number;
    depth.push_back(0);
    if (counter % 500 == 0) {
      if (progress) {
        saver.SetProgress(counter);
        saver.SetProgressText(QStringLiteral("Uloženo %1 elementů").arg(counter));
      }
      platform::processPendingEvents();
    }

    const ClassInfo& cls = e->classInfo();
    saver.WriteElementStart(classNumber(cls), number);
    const int32_t formerId = elements.formerId(e);
    for (const StorableProperty& property : storable.of(cls)) {
      const auto entry = storedValue(*e, formerId, property);
      if (!entry) continue;
      switch (entry->kind) {
        case StoredEntry::Kind::Reference:
          writeReference(property.index, entry->element, *e, *property.property);
          break;
        case StoredEntry::Kind::FailedReference:
          saver.WriteReference(property.index, kNullReference);
          break;
        default:
          saver.WriteValue(property.index, *entry);
          break;
      }
    }

    const auto* entity = e->AsEntity();
    const auto children = entity ? entity->Elements() : std::span<TElement* const>{};
    std::vector<int32_t> numbers;
    numbers.reserve(children.size());
    int32_t deepest = 0;
    for (TElement* child : children) {
      if (child == nullptr) continue;
      const Info* held = elements.find(child);
      if (child == e || held == nullptr || held->number < 0) {
        // An entity that holds itself, or one on the way down to it: a
        // cycle no child list in a file can express.
        const int32_t id = held != nullptr ? elements.formerId(child) : child->FID;
        saver.Protocol(child->GetName() + QStringLiteral(": ") + QString::number(id) +
                       QStringLiteral("\r"));
        continue;
      }
      numbers.push_back(held->number);
      deepest = std::max(deepest, depth[static_cast<size_t>(held->number)]);
    }
    saver.WriteElementEnd(!children.empty(), numbers);
    depth[static_cast<size_t>(number)] = deepest + 1;
    if (deepest + 1 > kMaxNestingDepth) {
      throw ModelFileError(QStringLiteral("the tree nests deeper than %1 levels, which a model "
                                          "file cannot hold")
                               .arg(kMaxNestingDepth));
    }
    elements.setNumber(e, number);
  }

  // What the file holds for a property of e: its getter sees e's own ID as
  // it was before the save (formerId). The property is a PropertyInfo, or a
  // StorableProperty of e's class.
  template <class Property>
  static std::optional<StoredEntry> storedValue(TElement& e, int32_t formerId, const Property& p) {
    struct Swap {
      TElement& e;
      int32_t id;
      ~Swap() { e.FID = id; }
    } swap{e, e.FID};
    e.FID = formerId;
    return storedEntry(e, p);
  }
};

// ---- TVelmoSaver -------------------------------------------------------------

TVelmoSaver::TVelmoSaver() = default;
TVelmoSaver::~TVelmoSaver() = default;

void TVelmoSaver::Protocol(const QString& text) {
  protocol_.append(text);
  PostTextMsg(8, text, nullptr);
}

void TVelmoSaver::SaveTree(TElement* root) {
  protocol_.clear();
  if (root == nullptr) throw ModelFileError(QStringLiteral("nothing to save"));
  if (root->isInstanceOf(TYouShallNotPass::staticClass())) {
    // A file whose last element is the end marker loads as the element
    // before it: this one would load as nothing.
    throw ModelFileError(
        QStringLiteral("the root is an end marker (TYouShallNotPass), which "
                       "loads as no element"));
  }
  walk_ = std::make_unique<Walk>(*this, root);
  struct Cleanup {
    TVelmoSaver& saver;
    ~Cleanup() {
      saver.EndProgress();
      saver.walk_.reset();
    }
  } cleanup{*this};

  const int64_t entries = walk_->collectTree();
  walk_->reserve();
  ExpectElements(walk_->elements.size());
  if (!GetNoProgress()) {
    const int64_t count = root->AsEntity() ? entries : 500;
    if (count > 500) {
      const int maximum = static_cast<int>(std::min<int64_t>(count, INT32_MAX));
      StartProgress(QStringLiteral("Ukládání modelu do souboru ") + ProgressFileName() +
                        QStringLiteral(" -celkem %1 Elementů").arg(count),
                    0, maximum);
      walk_->progress = true;
    }
  }
  WriteHeader();
  walk_->walk(root);
  WriteTrailer();
}

// ---- TStreamSaver ------------------------------------------------------------

QByteArray TStreamSaver::SaveToBytes(TElement* root) {
  writer_ = ValueWriter();
  try {
    SaveTree(root);
  } catch (...) {
    writer_ = ValueWriter();
    throw;
  }
  return writer_.takeData();
}

void TStreamSaver::ExpectElements(size_t count) {
  // A vertex takes some forty bytes. Room the model does not fill is address
  // space only, and a model that needs more grows the buffer as before.
  constexpr size_t kPlannedBytesPerElement = 48;
  const size_t most = static_cast<size_t>(std::numeric_limits<qsizetype>::max() / 2);
  const size_t bytes = std::min(count, most / kPlannedBytesPerElement) * kPlannedBytesPerElement;
  writer_.reserve(static_cast<qsizetype>(bytes));
}

void TStreamSaver::WriteHeader() {
  writer_.writeRaw(kModelMagic);
  writer_.writeString(kModelProducer);
  writer_.writeString(kModelVersion);
  writer_.writeString(kModelComment);
  writer_.writeListStart();
}

void TStreamSaver::WriteClassRecord(const ClassInfo& cls, int32_t classNumber) {
  writer_.writeInteger(kClassRecordMarker);
  writer_.writeString(cls.name);
  writer_.writeInteger(classNumber);
  writer_.writeListStart();
  for (const PropertyInfo& p : cls.properties) {
    writer_.writeString(p.name);
    writer_.writeInteger(storedKindCode(p.kind));
  }
  writer_.writeListEnd();
}

void TStreamSaver::WriteElementStart(int32_t classNumber, int32_t elementNumber) {
  writer_.writeInteger(classNumber);
  writer_.writeInteger(elementNumber);
  writer_.writeListStart();
}

void TStreamSaver::WriteValue(int propertyIndex, const StoredEntry& entry) {
  writer_.writeInteger(propertyIndex);
  switch (entry.kind) {
    case StoredEntry::Kind::Integer:
      writer_.writeInteger(entry.integer);
      break;
    case StoredEntry::Kind::Char:
      writer_.writeChar(entry.text.isEmpty() ? QChar() : entry.text.front());
      break;
    case StoredEntry::Kind::Float:
      writer_.writeFloat(entry.real);
      break;
    case StoredEntry::Kind::String:
      writer_.writeString(entry.text);
      break;
    case StoredEntry::Kind::Reference:
    case StoredEntry::Kind::FailedReference:
      writer_.writeInteger(kNullReference);
      break;
  }
}

void TStreamSaver::WriteReference(int propertyIndex, int32_t number) {
  writer_.writeInteger(propertyIndex);
  writer_.writeInteger(number);
}

void TStreamSaver::WriteInlineStart(int propertyIndex) {
  writer_.writeInteger(propertyIndex);
  writer_.writeInteger(kInlineReference);
  writer_.writeListStart();
}

void TStreamSaver::WriteInlineEnd() {
  writer_.writeListEnd();
}

void TStreamSaver::WriteElementEnd(bool hasChildren, std::span<const int32_t> children) {
  writer_.writeListEnd();
  if (!hasChildren) {
    writer_.writeInteger(0);
    return;
  }
  writer_.writeInteger(1);
  writer_.writeListStart();
  for (const int32_t number : children) writer_.writeInteger(number);
  writer_.writeListEnd();
}

void TStreamSaver::WriteTrailer() {
  writer_.writeListEnd();
}

// ---- TSave -------------------------------------------------------------------

void TSave::DoIt() {
  TTool::DoIt();
  if (FFileName.isEmpty()) {
    throw ModelFileError(QStringLiteral("Chybné jméno souboru : ") + FFileName +
                         QStringLiteral(" !"));
  }
  if (GetInput() == nullptr) {
    throw ModelFileError(QStringLiteral("nothing to save: no input element; ") + FFileName +
                         QStringLiteral(" was not written"));
  }
  const QByteArray bytes = SaveToBytes(GetInput());
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly)) {
    throw ModelFileError(QStringLiteral("cannot write ") + FFileName + QStringLiteral(": ") +
                         file.errorString());
  }
  if (file.write(bytes) != bytes.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw ModelFileError(QStringLiteral("cannot write ") + FFileName + QStringLiteral(": ") +
                         reason);
  }
  if (!file.commit()) {
    throw ModelFileError(QStringLiteral("cannot write ") + FFileName + QStringLiteral(": ") +
                         file.errorString());
  }
}

// ---- class tables ------------------------------------------------------------

VELMO_DEFINE_CLASS(TVelmoSaver, "T_saver", b) {}

VELMO_DEFINE_CLASS(TStreamSaver, "T_saver", b) {}

VELMO_DEFINE_CLASS(TSave, "T_saver", b) {
  b.prop("FileName", &TSave::GetFileName, &TSave::SetFileName);
}

}  // namespace velmo
