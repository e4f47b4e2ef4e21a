#pragma once
// Sign-in by scanning a QR code with WeChat: the attempt is opened at the service, the page polls
// its status, and a confirmed scan is completed into an application session.

#include "silent_authorization.hpp"

#include <chrono>
#include <string>

namespace cloud {

struct WechatStatusOptions {
    /// The pause before the one retry of a status request that got no answer at all.
    std::chrono::milliseconds retry_pause{300};
    SilentAuthorizationOptions sign_in;
};

/// Opens an attempt; answers the service's JSON (state, qrcode_url, login_url, qr_content) with
/// its object members in name order.
Result<json> wechat_qr(const CloudSettings& settings = cloud_settings());

/// One status poll of the attempt `state`. While the attempt goes on, answers {"status": ...};
/// after a confirmed scan has been signed in, {"status": "success", "user": profile}. The
/// service's one-time code and service session never reach the page. A non-object answer is
/// relayed as it is.
Result<json> wechat_status(const std::string& app_data, const std::string& state,
                           const CloudSettings& settings = cloud_settings(), const WechatStatusOptions& options = {});

}  // namespace cloud
