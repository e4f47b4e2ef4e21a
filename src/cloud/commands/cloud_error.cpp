/*
 * Turns each kind of cloud failure into the text the user reads, with the detail for Network and
 * the status number for Http.
 */
#include "cloud_error.hpp"

namespace cloud {

std::string CloudError::display() const {
    switch (kind) {
        case Kind::Network: return "网络请求失败：" + text;
        case Kind::Http: return "服务端返回 " + std::to_string(status);
        case Kind::NotLoggedIn: return "尚未登录";
        case Kind::Cancelled: return "用户取消了操作";
        case Kind::Timeout: return "等待超时";
        case Kind::SessionExpired: return "登录已失效，请重新登录";
    }
    return "网络请求失败：" + text;
}

}  // namespace cloud
