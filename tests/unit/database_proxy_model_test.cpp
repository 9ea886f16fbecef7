#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/profile_model.h"
#include "database/proxy_model.h"
#include "database_fixture.h"
#include "encryption/cipher.h"

namespace kiosdeck::database {
namespace {

using testing::DatabaseTest;
using testing::OtherProgram;

helpers::ProxyAddress address(std::string_view text) { return helpers::parse_proxy_address(text).address.value(); }

class ProxyModelTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ProfileModel::install();  // profiles 1, 2, 3
  }
};

TEST_F(ProxyModelTest, AProfileWithoutProxyHasNoneAndReadingCreatesNoTable) {
  EXPECT_FALSE(find_profile_proxy(1));
  EXPECT_TRUE(ProxyModel::all().empty());
  OtherProgram other(file_);
  EXPECT_EQ(other.text("SELECT name FROM sqlite_master WHERE name = 'ProfileProxies'"), "");
  // The Profiles table keeps its 14 columns.
  EXPECT_EQ(other.number("SELECT COUNT(*) FROM pragma_table_info('Profiles')"), 14);
}

// A bot pass reads its profiles' proxies once; a proxy written since still counts at the next check.
TEST_F(ProxyModelTest, APassSnapshotAnswersWithoutTheTableUntilAProxyIsWritten) {
  const auto first = address("http://h:1");
  const auto second = address("socks5h://u:p@h:2");
  ASSERT_TRUE(ProxyModel::set(1, first));
  const std::vector<std::int64_t> pass = {2, 1};
  const auto snapshot = ProxySnapshot::read(pass);
  {
    OtherProgram other(file_);
    other.must("BEGIN EXCLUSIVE");  // any read of the table would now fail after the busy time-out
    EXPECT_TRUE(helpers::same_proxy(snapshot.find(1), first));
    EXPECT_FALSE(snapshot.find(2));
    EXPECT_ANY_THROW(snapshot.find(3)) << "a profile outside the pass is read from the table";
    other.must("COMMIT");
  }
  ASSERT_TRUE(ProxyModel::set(1, second));
  EXPECT_TRUE(helpers::same_proxy(snapshot.find(1), second));
  ProxyModel::remove(1);
  EXPECT_FALSE(snapshot.find(1));
  ASSERT_TRUE(ProxyModel::set(2, first));
  EXPECT_TRUE(helpers::same_proxy(snapshot.find(2), first));
  EXPECT_FALSE(ProxySnapshot().find(3)) << "an empty snapshot reads the table";
}

TEST_F(ProxyModelTest, StoresTheProxyEncipheredAndReadsItBackWhole) {
  const auto proxy = address("socks5h://seller:s3cret%40pw@proxy.example:1080");
  ASSERT_TRUE(ProxyModel::set(2, proxy));
  EXPECT_TRUE(helpers::same_proxy(find_profile_proxy(2), proxy));
  EXPECT_FALSE(find_profile_proxy(1));

  OtherProgram other(file_);
  const std::string stored = other.text("SELECT Proxy FROM ProfileProxies WHERE ProfileId = 2");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_EQ(stored.find("proxy.example"), std::string::npos);
  EXPECT_EQ(encryption::decrypt(stored), "socks5h://seller:s3cret%40pw@proxy.example:1080");

  const auto other_proxy = address("http://h:8080");
  ASSERT_TRUE(ProxyModel::set(2, other_proxy));
  EXPECT_TRUE(helpers::same_proxy(find_profile_proxy(2), other_proxy));
  EXPECT_EQ(other.number("SELECT COUNT(*) FROM ProfileProxies"), 1);

  ProxyModel::remove(2);
  EXPECT_FALSE(find_profile_proxy(2));
}

TEST_F(ProxyModelTest, AnUnknownProfileGetsNoProxy) {
  EXPECT_FALSE(ProxyModel::set(99, address("http://h:1")));
  EXPECT_TRUE(ProxyModel::all().empty());
}

TEST_F(ProxyModelTest, DeletingProfilesDeletesTheirProxiesOnly) {
  for (const std::int64_t id : {1, 2, 3}) ASSERT_TRUE(ProxyModel::set(id, address("http://h:" + std::to_string(8000 + id))));
  ProfileModel::delete_by_ids({Value("1"), Value("3"), Value("")});
  const auto left = ProxyModel::all();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first, 2);
  EXPECT_EQ(left.begin()->second.port, 8002);
}

TEST_F(ProxyModelTest, AStoredProxyThatNoLongerReadsIsAnErrorNotNoProxy) {
  ASSERT_TRUE(ProxyModel::set(1, address("http://h:1")));
  OtherProgram other(file_);
  for (const std::string& stored : {std::string("not a cipher text"), encryption::encrypt("ftp://h:21")}) {
    other.must("UPDATE ProfileProxies SET Proxy = '" + stored + "' WHERE ProfileId = 1");
    EXPECT_THROW(find_profile_proxy(1), ProxyUnreadable) << stored;
    EXPECT_THROW(ProxyModel::all(), ProxyUnreadable) << stored;
  }
}

}  // namespace
}  // namespace kiosdeck::database
