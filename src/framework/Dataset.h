#pragma once
// The dataset element: an element wrapping one table object of the dBase
// table library, so that registers can own attribute tables like any other
// element. The framework knows only the table's state (name, mode, position,
// size); the layer that reads and writes dBase files supplies the table.

#include "framework/Element.h"

#include <cstdint>
#include <memory>

namespace velmo {

// One table of the dBase table library, as far as the framework sees it.
class DbaseTable {
 public:
  DbaseTable() = default;
  DbaseTable(const DbaseTable&) = delete;
  DbaseTable& operator=(const DbaseTable&) = delete;
  virtual ~DbaseTable() = default;

  // Path and file name of the table; empty before one is set.
  virtual QString tableName() const = 0;
  virtual bool readOnly() const = 0;
  // The current record, counted from 1; 0 when the table is closed or
  // stands on no record.
  virtual int32_t recNo() const = 0;
  // 0 when the table is closed.
  virtual int32_t recordCount() const = 0;
};

class TDatasetElement : public TOwnerEntity {
  VELMO_CLASS(TDatasetElement, TOwnerEntity)

 public:
  using TOwnerEntity::TOwnerEntity;

  // The attached table, or null.
  DbaseTable* Table() const { return table_.get(); }
  // Attaches a table, closing and dropping the previous one.
  void SetTable(std::unique_ptr<DbaseTable> table) { table_ = std::move(table); }

  // 0 or empty without a table.
  int32_t GetRecNo() const { return table_ ? table_->recNo() : 0; }
  int32_t GetRecordCount() const { return table_ ? table_->recordCount() : 0; }
  QString GetTableName() const { return table_ ? table_->tableName() : QString(); }
  bool GetReadOnly() const { return table_ != nullptr && table_->readOnly(); }

 protected:
  void BeforeDestruction() override;

 private:
  std::unique_ptr<DbaseTable> table_;
};

}  // namespace velmo
