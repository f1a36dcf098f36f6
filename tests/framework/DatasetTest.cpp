/*
 * Checks that a dataset element, created by name through the registry, reports its table's state
 * through its properties. FakeTable returns fixed answers and sets the caller's flag when it is
 * destroyed. The test can therefore see that the element owns the table it is given.
 */
#include "framework/Dataset.h"

#include "framework/ClassRegistry.h"

#include <gtest/gtest.h>

namespace velmo {
namespace {

class FakeTable final : public DbaseTable {
 public:
  explicit FakeTable(bool* closed) : closed_(closed) {}
  // Sets the flag the test passes in, so the table's destruction can be seen from outside.
  ~FakeTable() override { *closed_ = true; }
  QString tableName() const override { return QStringLiteral("data/P0012.DBF"); }
  bool readOnly() const override { return true; }
  int32_t recNo() const override { return 7; }
  int32_t recordCount() const override { return 40; }

 private:
  bool* closed_;
};

TEST(DatasetElement, ReportsItsTableOrNothing) {
  Owned<TElement> made = CreateElementByName(QStringLiteral("DatasetElement"));
  ASSERT_NE(made, nullptr);
  Owned<TDatasetElement> dataset = OwnedCast<TDatasetElement>(std::move(made));
  ASSERT_NE(dataset, nullptr);
  // With no table set, the properties read as zero, an empty name and False.
  EXPECT_EQ(dataset->GetPropertyStringByName(QStringLiteral("RecNo")), QStringLiteral("0"));
  EXPECT_EQ(dataset->GetPropertyStringByName(QStringLiteral("RecordCount")), QStringLiteral("0"));
  EXPECT_EQ(dataset->GetPropertyStringByName(QStringLiteral("TableName")), QString());
  EXPECT_EQ(dataset->GetPropertyStringByName(QStringLiteral("ReadOnly")), QStringLiteral("False"));
  bool closed = false;
  // The element takes ownership of the table, and its getters then forward to it.
  dataset->SetTable(std::make_unique<FakeTable>(&closed));
  EXPECT_EQ(dataset->GetRecNo(), 7);
  EXPECT_EQ(dataset->GetRecordCount(), 40);
  EXPECT_EQ(dataset->GetPropertyStringByName(QStringLiteral("TableName")),
            QStringLiteral("data/P0012.DBF"));
  EXPECT_TRUE(dataset->GetReadOnly());
  // The table goes with the element.
  dataset.reset();
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace velmo
