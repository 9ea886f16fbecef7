#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_http_server.h"

namespace kiosdeck::testing {

// Tokopedia's GraphQL endpoint as the status check sees it: POST / with a list of operations, answered
// with one {"data": ...} per operation, in order. Until a test changes it, it plays a healthy seller.
class TokopediaGqlFake {
 public:
  static constexpr std::string_view IS_AUTHENTICATED = "isAuthenticatedQuery";
  static constexpr std::string_view USER_PROFILE = "UserProfileQuery";
  static constexpr std::string_view PROFILE_DATA = "ProfileDataQuery";
  static constexpr std::string_view CARD_WIDGET = "GetCardWidgetData";
  static constexpr std::string_view NOTIFICATION_COUNTER = "NotificationCounterQuery";
  static constexpr std::string_view NOTIFICATION = "NotificationQuery";

  // What the healthy seller answers.
  static constexpr std::string_view SHOP_ID = "8120455";
  static constexpr std::string_view SHOP_NAME = "Sinar Jaya Elektronik";
  static constexpr std::string_view DEPOSIT = "Rp1.250.000";
  static constexpr long long BALANCE = 1250000;
  static constexpr std::string_view EMAIL = "Sinar.Jaya@Example.CO.ID";
  static constexpr std::string_view PHONE = "081234567890";
  static constexpr long long DISCUSSIONS = 3;
  static constexpr long long NEW_ORDERS = 5;
  static constexpr long long UNREAD_CHATS = 2;

  explicit TokopediaGqlFake(std::unique_ptr<FakeHttpServer> server = std::make_unique<FakeHttpServer>());
  FakeHttpServer& server() { return *server_; }
  std::string origin() const { return server_->origin(); }
  // KIOSDECK_TOKOPEDIA_GQL_ORIGIN pointing at this fake.
  std::vector<std::pair<std::string, std::string>> env() const;

  // The "data" that answers `operation` from now on.
  void set_data(std::string_view operation, nlohmann::json data);
  // The whole answer to a request whose first operation is `operation` (a failure, a body of the wrong
  // shape); replaces the per-operation answers for it.
  void answer(std::string_view first_operation, FakeReply reply);

  // The operationName of each operation in a recorded request's body (empty when it is no such list).
  static std::vector<std::string> operations(const RecordedRequest& request);
  // The operations of each request received, in order.
  std::vector<std::vector<std::string>> received() const;

  static nlohmann::json healthy_data(std::string_view operation);

 private:
  struct Script {
    // Guards both maps: the test thread writes them, the server thread reads them. Never held while
    // a reply is sent.
    std::mutex mutex;
    std::map<std::string, nlohmann::json, std::less<>> data;
    std::map<std::string, FakeReply, std::less<>> replies;
  };

  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::unique_ptr<FakeHttpServer> server_;
};

}  // namespace kiosdeck::testing
