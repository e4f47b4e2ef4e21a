#pragma once
// How a cloud command's work becomes the answer the page receives.

#include "app/answer.hpp"
#include "cloud_error.hpp"

#include <exception>
#include <utility>

namespace cloud {

/// Runs a command's work (on the task's worker) and answers its value. A `CloudError` fails the
/// command with its display text; work that ends abnormally fails as `Network` carrying the
/// description of what went wrong, so the page still reads "网络请求失败：…".
template <class Work>
app::json answer_cloud_command(Work&& work) {
    Result<app::json> result = [&]() -> Result<app::json> {
        try {
            return std::forward<Work>(work)();
        } catch (const std::exception& error) {
            return CloudError::network(error.what());
        } catch (...) {
            return CloudError::network("任务异常结束");
        }
    }();
    if (!result) throw app::CommandError{result.error().display()};
    return std::move(*result);
}

}  // namespace cloud
