// The whole data-access path over real tables: an alias, the engine, the old dialect, the
// field types the tables declare, and tables opened by path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "db/Database.h"
#include "db/Query.h"
#include "db/Table.h"
#include "useful/CodePage.h"
#include "useful/Errors.h"
#include "useful/Format.h"

namespace {

class SampleTablesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Text pattern = ::testing::TempDir() + "samplesXXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // The samples may be mounted read-only: the tests work on a copy.
    const Text copy = "cp -r '" + Text(QUERIES_SAMPLES_DIR) + "/db' '" + dir_ + "/db' && chmod -R u+w '" + dir_ + "'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    std::ofstream(dir_ + "/db/BROKEN.DB") << "not a table";
    std::ofstream(dir_ + "/aliases.ini") << "[SAMPLES]\nPath=" << dir_ << "/db\n[OTHER]\nPATH=/tmp\n";
  }
  static void TearDownTestSuite() { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  void SetUp() override {
    SetSystemCodePage(CodePage::ForNumber(1252));
    SetLocale(LocaleSettings{});
    database_.SetDatabaseName("SAMPLES");
    database_.Open();
    query_.SetDatabaseName("SAMPLES");
  }

  void Open(const Text& sql) {
    query_.SetSQLText(sql);
    query_.Open();
  }

  Text FailureOf(const Text& sql) {
    try {
      Open(sql);
    } catch (const EDatabaseError& e) {
      return e.Message();
    }
    return "no failure";
  }

  static Text dir_;
  TSession session_{dir_ + "/aliases.ini", "/nonexistent"};
  TDatabase database_{session_};
  TQuery query_{session_};
};

Text SampleTablesTest::dir_;

TEST_F(SampleTablesTest, TableNamesInEveryFormReachTheSameTable) {
  for (const char* from : {"customer", "\"customer.db\"", "CUSTOMER.DB", "\":SAMPLES:customer.db\"",
                           ":samples:CUSTOMER"}) {
    SCOPED_TRACE(from);
    Open(Text("SELECT COUNT(*) FROM ") + from);
    EXPECT_EQ(query_.Fields(0).AsString(), "20");
  }
  Open("SELECT COUNT(*) FROM \"" + dir_ + "/db/Customer.db\"");
  EXPECT_EQ(query_.Fields(0).AsString(), "20");
}

TEST_F(SampleTablesTest, ColumnsKeepTheTablesTypesAndTheDialectFiltersThem) {
  Open("SELECT c.CustNo, c.LastName, c.DateEntered, c.Comments FROM \"customer.db\" c\r\n"
       "WHERE c.DateEntered BETWEEN \"2/1/96\" AND \"2/28/96\" AND c.\"State/Prov\" = \"CA\"\r\n"
       "ORDER BY c.CustNo DESCENDING");
  ASSERT_EQ(query_.RecordCount(), 2);
  EXPECT_EQ(query_.Fields(1).DataType(), ftString);
  EXPECT_EQ(query_.Fields(2).DataType(), ftDate);
  EXPECT_EQ(query_.Fields(3).DataType(), ftMemo);
  EXPECT_EQ(query_.Fields(3).DisplayText(), "(MEMO)");
  EXPECT_EQ(query_.Fields(0).AsString(), "2");
  EXPECT_EQ(query_.Fields(2).DisplayText(), "2/16/96");
  EXPECT_NE(query_.Fields(3).AsString().find("The length of the leader"), Text::npos);
  query_.Next();
  EXPECT_EQ(query_.Fields(1).AsString(), "Justice");
}

TEST_F(SampleTablesTest, LikeTellsCaseApartAsTheOldDialectDid) {
  for (const auto& [pattern, count] : {std::pair{"c.Company LIKE 'Divers%'", "4"},
                                        {"c.Company LIKE 'divers%'", "0"},
                                        {"UPPER(c.Company) LIKE 'DIVERS%'", "4"}}) {
    SCOPED_TRACE(pattern);
    Open(Text("SELECT COUNT(*) FROM contacts c WHERE ") + pattern);
    EXPECT_EQ(query_.Fields(0).AsString(), count);
  }
}

TEST_F(SampleTablesTest, FailuresNameWhatIsWrong) {
  EXPECT_NE(FailureOf("SELECT * FROM broken").find("BROKEN.DB"), Text::npos);
  EXPECT_NE(FailureOf("SELECT * FROM \":OTHER:customer.db\"").find("alias OTHER is not the open database"),
            Text::npos);
  EXPECT_EQ(FailureOf("SELECT * FROM \"/tmp/customer.db\""),
            "The table /tmp/customer.db is outside the open database directory " + dir_ +
                "/db (line 1, column 15)");
}

TEST_F(SampleTablesTest, TablesOpenByPathWithTheirDefinitions) {
  TTable table(session_);
  table.SetDatabaseName("SAMPLES");
  table.SetTableName(dir_ + "/db/CUSTOMER.DB");
  table.Open();
  ASSERT_GT(table.FieldCount(), 3);
  EXPECT_EQ(table.FieldDefs()[0].Name, "CustNo");
  table.UpdateIndexDefs();
  EXPECT_FALSE(table.IndexDefs().empty());

  table.SetTableName(dir_ + "/db/BROKEN.DB");
  try {
    table.Open();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_NE(e.Message().find("BROKEN.DB"), Text::npos) << e.Message();
  }
}

}  // namespace
