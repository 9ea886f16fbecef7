/*
 * Raw string constants hold each GraphQL document the Tokopedia check sends. TokopediaStatusCheck
 * wraps each in a request body with its operation name and variables, then reads only a few fields
 * from the answer. The texts are sent byte for byte, so any edit inside a literal changes the
 * request itself. A document must not contain the closing sequence )gql" of its raw string.
 */
#pragma once
// The GraphQL documents of the Tokopedia check, as Tokopedia's web client sends them: two spaces of
// indent per level and a line feed after every line, the last one included.
#include <string_view>

namespace kiosdeck::crawler {

// Sent alone. The check reads userShopInfo.info.shop_id, where an empty value means not logged in,
// and shop_name for the store name.
inline constexpr std::string_view IS_AUTHENTICATED_QUERY = R"gql(query isAuthenticatedQuery {
  isAuthenticated
  userShopInfo {
    info {
      shop_id
      shop_domain
      shop_name
      shop_avatar
      shop_is_official
      shop_score
      shop_location
      __typename
    }
    owner {
      owner_id
      is_gold_merchant
      pm_status
      __typename
    }
    __typename
  }
  user {
    email
    id
    name
    full_name
    profilePicture
    __typename
  }
}
)gql";

// Sent as result 0 of a two-operation body with ProfileDataQuery; only balance.depositStr, the
// alias of saldo's deposit_fmt, is read.
inline constexpr std::string_view USER_PROFILE_QUERY = R"gql(query UserProfileQuery {
  user {
    id
    isLoggedIn
    name
    profilePicture
    completion
    phoneVerified: phone_verified
    __typename
  }
  wallet {
    ovoCash: cash_balance
    ovoPoints: point_balance
    linked
    __typename
  }
  walletPending: goalPendingBalance {
    pendingBalance: point_balance_text
    __typename
  }
  balance: saldo {
    depositStr: deposit_fmt
    __typename
  }
  tokopoints {
    status {
      tier {
        nameDesc
        eggImageURL
        __typename
      }
      points {
        reward
        __typename
      }
      __typename
    }
    __typename
  }
  tokopointsShortcutList(groupCodes: ["account_page_widget"]) {
    shortcutGroupList {
      shortcutList {
        id
        cta {
          text
          url
          __typename
        }
        description
        __typename
      }
      __typename
    }
    __typename
  }
  tokopointsSumCoupon {
    sumCouponStr
    __typename
  }
}
)gql";

// skipCache defaults to false, but the check always passes true. The answer is result 1, and its
// email and phone form the login key.
inline constexpr std::string_view PROFILE_DATA_QUERY = R"gql(query ProfileDataQuery($skipCache: Boolean = false) {
  profile(skipCache: $skipCache) {
    user_id
    full_name
    email
    gender
    bday
    age
    phone
    phone_masked
    phone_verified
    profile_picture
    created_password
    __typename
  }
}
)gql";

// The required dataKeys list carries one "discussion" key from the check; the first data entry's
// value becomes the discussion counter.
inline constexpr std::string_view GET_CARD_WIDGET_DATA_QUERY = R"gql(query GetCardWidgetData($dataKeys: [dataKey!]!) {
  fetchCardWidgetData(dataKeys: $dataKeys) {
    data {
      dataKey
      value
      description
      state
      error
      errorMsg
      showWidget
      __typename
    }
    __typename
  }
}
)gql";

// Of all these counters, the check reads only sellerOrderStatus.newOrder.
inline constexpr std::string_view NOTIFICATION_COUNTER_QUERY = R"gql(query NotificationCounterQuery {
  notifications {
    resolution
    resolutionAs {
      seller
      __typename
    }
    notifcenter_trx_unread {
      notif_unread_seller_int
      __typename
    }
    notifcenter_unread {
      notif_unread_seller_int
      __typename
    }
    sellerOrderStatus {
      newOrder
      readyToShip
      shipped
      arriveAtDestination
      __typename
    }
    inbox {
      talk_seller
      ticket
      review
      reputation
      __typename
    }
    chat {
      unreadsSeller
      __typename
    }
    __typename
  }
}
)gql";

// Answers chat.unreadsSeller, the unread-chat counter.
inline constexpr std::string_view NOTIFICATION_QUERY = R"gql(query NotificationQuery {
  notifications {
    chat {
      unreadsSeller
      __typename
    }
    __typename
  }
}
)gql";

}  // namespace kiosdeck::crawler
