#pragma once
// Map objects of the topological data model: geometry elements with an
// object number, a kind, a colour and symbol number and a few flags, and a
// one-letter object type. User lines and GPS routes are line objects; forest
// point objects derive from the point object. A registered object of a
// loaded model reaches the fields of its row in the attribute table of its
// object register (see TopolAttributeTable).

#include "geometry/Coordinates.h"
#include "topology/Registers.h"

#include <cstdint>

namespace velmo {

// The table of a block directory, object type and kind: the directory, the
// platform's separator, the type letter, the kind as at least four digits
// ("%4.4d") and ".DBF". Either separator is accepted in the directory.
QString GetDBFNameForTopolObject(const QString& blockDirectory, char type, int32_t kind);

// What a topology object needs of its register's attribute table. The layer
// that keeps dBase tables implements it; without that layer no register has
// such a table and objects use only their own and dynamic properties.
class TopolAttributeTable {
 public:
  TopolAttributeTable() = default;
  TopolAttributeTable(const TopolAttributeTable&) = delete;
  TopolAttributeTable& operator=(const TopolAttributeTable&) = delete;
  virtual ~TopolAttributeTable() = default;

  // Makes the table at path current and opens it.
  virtual bool SetForName(const QString& path) = 0;
  // The same, positioned on the row of object `number`; false without one.
  virtual bool SetForNameCislo(const QString& path, int32_t number) = 0;
  // The open table has a field of that name ("TABLE.FIELD" accepted).
  virtual bool FieldExists(const QString& name) = 0;
  // The field of the current row as text; empty without one.
  virtual QString GetFieldAsString(const QString& name) = 0;
  virtual bool SetFieldAsString(const QString& name, const QString& value) = 0;
  // Writes one field of object `number`'s row in the table at path: only
  // once that row is found, and posted before the answer. false (and the
  // reason in error) when anything failed.
  virtual bool WriteThrough(const QString& path, int32_t number, const QString& field,
                            const QString& value, QString* error) = 0;
};

class TTopoLElement : public TRegisteredGeometryElement {
  VELMO_CLASS(TTopoLElement, TRegisteredGeometryElement)

 public:
  TTopoLElement() = default;

  int32_t FCislo = 0;
  int16_t FDruh = 0;
  int16_t FBarva = 0;
  int16_t FZnacka = 0;
  bool FVyber = false;
  uint8_t FPresnost = 0;
  int16_t FSymbol = 0;

  int32_t GetSpaceID() override { return FCislo; }
  int32_t GetGroup() override { return FDruh; }
  void SetGroup(int32_t group) override { FDruh = static_cast<int16_t>(group); }

  // The letter of the geometry's type; " " without geometry.
  char GetPhysicalObjectType();
  // The base answers the physical type; each subclass its own letter.
  virtual char GetObjectType();
  // The element itself; the export variants answer the topology element
  // they export, when they have one.
  virtual TTopoLElement* GetSourceTopolElement() { return this; }

  // The table file of this object's row: empty unless it is registered in a
  // named block.
  QString GetDBFName();
  // The register's attribute table, or null.
  TDatasetElement* GetDBFTable();

  bool SetDBFRecord() override;
  bool HasDBFItem(const QString& name) override;
  QString GetDBFFieldAsString(const QString& name) override;
  bool SetDBFFieldAsString(const QString& name, const QString& value) override;
  // A failed write is shown to the user and answered false.
  bool WriteDBFField(const QString& name, const QString& value) override;

 protected:
  TopolAttributeTable* Rows();
};

class TTopolPointElement : public TTopoLElement {
  VELMO_CLASS(TTopolPointElement, TTopoLElement)

 public:
  TTopolPointElement() = default;
  char GetObjectType() override { return 'B'; }
};

// Exports the attributes of another element: reading a property that gives
// an empty text asks that element.
class TTopolExportPointElement : public TTopolPointElement {
  VELMO_CLASS(TTopolExportPointElement, TTopolPointElement)

 public:
  TTopolExportPointElement() = default;

  TElement* GetExportProperties() const { return FExportProperties.get(); }
  void SetExportProperties(TElement* element) { FExportProperties = element; }
  TTopoLElement* GetSourceTopolElement() override;
  QString GetPropertyStringByName(const QString& name) override;

 private:
  WeakRef<TElement> FExportProperties;
};

enum class TTopolCodePage : uint8_t { cpIBM, cpLatin2, cpKamenickych, cpWindows };
const EnumType& topolCodePageEnum();
// Bits of TextAtrib.
enum class TTopolTextAttribute : uint8_t { ZrusenT, OkT, txtZmena, T30 };
const EnumType& topolTextAttributeEnum();

class TTopolTextElement : public TTopoLElement {
  VELMO_CLASS(TTopolTextElement, TTopoLElement)

 public:
  TTopolTextElement() = default;

  TTopolCodePage FCodePage = TTopolCodePage::cpIBM;
  uint8_t FTopolFont = 0;
  double FHeight = 0.0;
  double FWidthCoef = 0.0;
  double FDirection = 0.0;
  double FSlope = 0.0;
  double FDistance = 0.0;
  uint32_t FTextAtrib = 0;  // bit set of TTopolTextAttribute
  uint8_t FTextMode = 0;

  char GetObjectType() override { return 'T'; }

  // The start point, created on first use.
  T2DCoordinate* StartPoint();
  // The start point or null; never creates one.
  T2DCoordinate* GetStartPoint() const { return FStartPoint.get(); }
  bool HasStartPoint() const { return FStartPoint != nullptr; }
  // Frees the previous start point. A coordinate nobody holds is adopted;
  // one that something else holds is copied.
  void SetStartPoint(T2DCoordinate* point);
  // The text of the text geometry; empty (and writing does nothing)
  // without one.
  QString GetText();
  void SetText(const QString& text);

 protected:
  void BeforeDestruction() override;

 private:
  Owned<T2DCoordinate> FStartPoint;
};

class TTopolLineElement : public TTopoLElement {
  VELMO_CLASS(TTopolLineElement, TTopoLElement)

 public:
  TTopolLineElement() = default;

  int32_t FLeftArea = 0;
  int32_t FRightArea = 0;

  char GetObjectType() override { return 'L'; }
  // The geometry's length; 0 without a line geometry.
  double GetDelka();
  int32_t GetRightAreaNoForBegin(bool aBegin) const { return aBegin ? FLeftArea : FRightArea; }
};

class TTopolAreaElement : public TTopoLElement {
  VELMO_CLASS(TTopolAreaElement, TTopoLElement)

 public:
  TTopolAreaElement() = default;

  int32_t FLineNo = 0;
  int32_t FPaterNo = 0;
  bool FHasChildren = false;

  char GetObjectType() override { return 'P'; }
  // Signed area of the area geometry / 10 000 (holes subtracted); 0 for
  // any other geometry.
  double GetHektars();
  // Those of the area geometry; 0 and nothing without one.
  double GetFixedArea();
  void SetFixedArea(double area);
  uint8_t GetFixedAreaIndex();
  void SetFixedAreaIndex(uint8_t index);

 private:
  TAreaElement* AreaGeometry();
};

class TTopolExportAreaElement : public TTopolAreaElement {
  VELMO_CLASS(TTopolExportAreaElement, TTopolAreaElement)

 public:
  TTopolExportAreaElement() = default;

  TElement* GetExportProperties() const { return FExportProperties.get(); }
  void SetExportProperties(TElement* element) { FExportProperties = element; }
  TTopoLElement* GetSourceTopolElement() override;
  QString GetPropertyStringByName(const QString& name) override;

 private:
  WeakRef<TElement> FExportProperties;
};

}  // namespace velmo
