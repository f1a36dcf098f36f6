#pragma once
// The framework's XML reader and writer, as tools.
//
// TXMLSave writes a TXML_FileElement as an indented XML file (CR LF line
// ends, two blanks a level), in the encoding its declaration names, to a
// temporary file that replaces the target only once it is complete.
// TXMLLoad builds a TXML_FileElement from a file, from bytes or from the
// text of a string element. TXMLSaver and TXMLLoader are the general tools
// below them: a line writer with schema-driven start and end tags, and a
// streaming reader that reports what it reads through overridable hooks.
//
// What the reader accepts. Well-formed documents read as any XML parser
// reads them: references to characters and the five predefined entities
// are decoded, line ends and white space inside attribute values are
// normalised, CDATA sections are taken verbatim. A text of white space
// alone (written literally) sets nothing; texts, CDATA sections and
// references between two tags form one text, and with mixed content the
// last such text wins. Malformed documents are not rejected: an end tag
// closes the innermost open element whatever its name, a stray end tag at
// the top level is skipped, text outside the document element is dropped,
// a bare "&" or an unknown entity stays as written; an attribute without a
// quoted value and one whose value runs to the end of the source are
// reported (messages 1 and 2) and skipped. Elements nest at most 256 deep;
// deeper input ends the reading with an error.
//
// What the writer produces is well-formed XML that reads back as the same
// tree: names are checked, values and texts escaped, characters the
// encoding cannot hold written as references, a text of white space alone
// written as references, and the text of a node with children placed
// right before its first child.

#include "framework/Tool.h"
#include "persistence/XmlDocument.h"
#include "persistence/XmlText.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class QIODevice;
class QSaveFile;

namespace velmo {

class TDTDModel;
class TDTDModelElement;

class TXMLTool : public TTool {
  VELMO_CLASS(TXMLTool, TTool)

 public:
  using TTool::TTool;

  QString FFileName;
  QString FComment;
  QString GetFileName() const { return FFileName; }
  void SetFileName(const QString& name) { FFileName = name; }

  // 0 → "FileName", any other number → "Comment".
  QString NumberToPropertyName(int number) override;

  // The five predefined references, offered to subclasses; neither the
  // reader nor the writer applies these.
  virtual QString StrToXML(const QString& text);
  virtual QString XMLToStr(const QString& text);
  virtual void Start();
  virtual void Finish();

  // The texts of the last run that were shown to the user, in order.
  const QStringList& Messages() const { return messages_; }
  // The protocol texts (kind 8) of the last run, in order.
  const QStringList& Warnings() const { return warnings_; }
  // Without showing: texts are only kept in Messages() (for callers that
  // report failures themselves).
  void SetShowMessages(bool show) { showMessages_ = show; }

 protected:
  // Shows a text in a message box (unless told not to) and keeps it.
  void Report(const QString& text);
  // Sends a protocol text (kind 8) and keeps it.
  void Protocol(const QString& text);
  // Keeps texts another tool already showed or sent.
  void KeepReports(const QStringList& messages, const QStringList& warnings);
  bool ShowsMessages() const { return showMessages_; }
  void ClearReports();

 private:
  QStringList messages_;
  QStringList warnings_;
  bool showMessages_ = true;
};

class TXMLSaver : public TXMLTool {
  VELMO_CLASS(TXMLSaver, TXMLTool)

 public:
  TXMLSaver();
  ~TXMLSaver() override;

  // Error codes.
  enum : int32_t {
    kErrorNone = 0,
    kErrorInput = 1,  // no document to write
    kErrorNoActualElement = 2,
    kErrorFileName = 3,  // no file name
    kErrorWrite = 4,     // the file could not be written
    kErrorContent = 5,   // the tree cannot be written as XML
  };
  // Nesting beyond this is refused, as readers refuse it.
  static constexpr int kMaxDepth = 256;

  int32_t FLevel = 0;
  QString FRootElement;
  bool FXSD = false;

  void DoIt() override;
  // Opens the target (a temporary file beside FileName); depth 0.
  void Start() override;
  // Closes it: the target is replaced only when everything was written.
  void Finish() override;

  // ---- virtual operations, in slot order ----
  virtual void SaveHeader();
  virtual void SaveRootElement();
  virtual void SaveDTDElementSTART(TDTDModelElement* element);
  virtual void SaveDTDElementEND(TDTDModelElement* element);
  virtual void SaveActualDTDElementSTART();
  virtual void SaveActualDTDElementEND();

  // The schema model; a child created on first read; setting exchanges it.
  TDTDModel* GetDTD();
  void SetDTD(TDTDModel* model);

  // The indentation unit, from items separated by ",": "#9" one character
  // of that code (decimal, or hexadecimal after "$"; code 20 when not a
  // number), any other item as many blanks as it has characters. Reading
  // gives the same unit in that notation.
  QString GetLevelSpaceString() const;
  void SetLevelSpaceString(const QString& items);
  // The unit repeated FLevel times; empty at or below 0.
  QString GetLevelSpace() const;

  // One line (text + CR LF); WriteToXML writes without the line end and
  // flushes. Nothing is written after a failure.
  void WriteLnToXML(const QString& text);
  void WriteToXML(const QString& text);

  // Writes into an open device instead of FileName (tests, in-memory
  // documents); the device is neither opened nor closed by the saver.
  void SetTargetDevice(QIODevice* device) { device_ = device; }
  bool Failed() const { return failed_; }
  // Characters that no XML document may contain, written as U+FFFD.
  int ReplacedCharacters() const { return replaced_; }

 protected:
  // The encoding the output is written in (Windows-1250 here: the
  // declaration SaveHeader writes).
  virtual xml::Encoding OutputEncoding(QString* otherName);
  // Records the first failure (shown, Error set); later writes do nothing.
  void Fail(int32_t error, const QString& text);
  // Checks a name for a tag or attribute: an XML name the output encoding
  // can hold. Fails otherwise.
  bool CheckName(const QString& name);
  bool HasTargetDevice() const { return device_ != nullptr; }
  const xml::Escaper& Escaper() const { return *escaper_; }
  int* ReplacedCounter() { return &replaced_; }
  void Flush();

 private:
  QString FLevelSpace;
  WeakRef<TDTDModel> FDTD;
  std::unique_ptr<QSaveFile> file_;
  QIODevice* device_ = nullptr;
  QIODevice* out_ = nullptr;
  std::unique_ptr<xml::Escaper> escaper_;
  xml::Encoding encoding_ = xml::Encoding::Windows1250;
  QString otherEncoding_;
  QString buffer_;
  bool failed_ = false;
  int replaced_ = 0;
};

class TXMLSave : public TXMLSaver {
  VELMO_CLASS(TXMLSave, TXMLSaver)

 public:
  TXMLSave() = default;

  // Writes Input (a TXML_FileElement) into FileName. Wrong input or an
  // empty file name is shown and nothing is written.
  void DoIt() override;
  // The file element's declaration, unchanged (an empty one gives an
  // empty line); it must be an XML declaration.
  void SaveHeader() override;
  // The document element, with the depth starting at -1 and two blanks a
  // level, so that it and its children stand at the start of their lines.
  void SaveRootElement() override;

  virtual void SaveXMLELement(TXML_NodeElement* node);

 protected:
  xml::Encoding OutputEncoding(QString* otherName) override;

 private:
  void SaveNode(TXML_NodeElement* node, int depth);
  // The start of the next line when it continues a line already begun (the
  // start tag and text of a node whose first child follows on it).
  QString pendingLine_;
};

class TXMLLoader : public TXMLTool {
  VELMO_CLASS(TXMLLoader, TXMLTool)

 public:
  TXMLLoader() = default;

  enum : int32_t {
    kErrorNone = 0,
    kErrorRead = 1,       // the source could not be read
    kErrorDepth = 2,      // elements nested too deeply; reading stopped
    kErrorCancelled = 3,  // the user broke the work off
  };
  static constexpr int kMaxDepth = 256;
  // Larger sources are refused whole.
  static constexpr qint64 kMaxSourceBytes = qint64(1) << 30;
  // At most this many reading errors are shown one by one; the rest are
  // counted in one closing message.
  static constexpr int kMaxShownMessages = 10;

  int32_t GetXMLSize() const { return FXMLSize; }
  int32_t LineNo() const { return FLineNo; }

  // Reads Input (a string element: its text), the bytes given with
  // SetSourceBytes, or the file FileName.
  void DoIt() override;

  // ---- hooks, in slot order ----
  virtual void ProcessElement(TElement* element);
  // The element for a start tag, or null to collect its attributes in a
  // transient list handed to ProcessElement.
  virtual TElement* CreateSubElement(const QString& name, TElement* parent);
  virtual void SetElementText(TElement* element, const QString& text);
  virtual void SetXMLHeader(const QString& text);
  virtual void AddParam(TElement* element, const QString& name, const QString& value);
  virtual void CreateOutput();

  void SetSourceBytes(QByteArray bytes) {
    sourceBytes_ = std::move(bytes);
    hasSourceBytes_ = true;
  }
  // The encoding the source was read in (empty for text input).
  QString SourceEncoding() const { return sourceEncoding_; }

 protected:
  // True while AddParam is called for an attribute that the start tag has
  // not named before (AddParam may then append without looking).
  bool AttributeIsNew() const { return attributeIsNew_; }

 private:
  friend class XmlParser;
  int32_t FXMLSize = 0;
  int32_t FLastPosition = 0;
  int32_t FLineNo = 1;
  QByteArray sourceBytes_;
  bool hasSourceBytes_ = false;
  bool attributeIsNew_ = false;
  QString sourceEncoding_;
};

class TXMLLoad : public TXMLLoader {
  VELMO_CLASS(TXMLLoad, TXMLLoader)

 public:
  TXMLLoad() = default;

  void DoIt() override;
  TElement* CreateSubElement(const QString& name, TElement* parent) override;
  void SetElementText(TElement* element, const QString& text) override;
  void SetXMLHeader(const QString& text) override;
  // "ID", "VALUE" and "NAME" (any case) are stored as "@" + the name; the
  // value goes to the node's attribute of that name.
  void AddParam(TElement* element, const QString& name, const QString& value) override;
  void CreateOutput() override;
};

// ---- one-call reading and writing -----------------------------------------

struct XmlReadResult {
  Owned<TXML_FileElement> document;  // null when the source could not be read
  int32_t error = 0;                 // TXMLLoader's error code
  QStringList messages;              // reading errors, as the user would see them
  QStringList warnings;              // protocol texts
  QString encoding;                  // the encoding the bytes were read in
  bool ok() const { return document != nullptr && error == 0 && messages.isEmpty(); }
};
// Reads without showing anything: the texts come back in the result.
XmlReadResult ReadXmlFile(const QString& path);
XmlReadResult ReadXmlBytes(QByteArray bytes, const QString& sourceName = {});
XmlReadResult ReadXmlText(const QString& text);

struct XmlWriteResult {
  bool ok = false;
  QString error;         // the text that was (or would have been) shown
  QStringList warnings;  // protocol texts
};
XmlWriteResult WriteXmlFile(TXML_FileElement* document, const QString& path);
// The bytes WriteXmlFile would write; empty on failure (error set).
QByteArray WriteXmlBytes(TXML_FileElement* document, QString* error = nullptr);

}  // namespace velmo
