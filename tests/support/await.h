#pragma once
// Running a coroutine to its end inside a test. The event loop turns while it
// runs; a task that throws hands its exception to the caller, and a task that
// never ends fails after a bound instead of hanging until the test time-out.

#include "data/institution_api.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace detail {

template <typename T>
struct AwaitState {
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop *loop = nullptr;
};

// The state is shared: when the bound passes, the caller leaves while the
// task may still finish later, and must not write into a gone stack frame.
template <typename T>
QCoro::Task<> finish(QCoro::Task<T> task, std::shared_ptr<AwaitState<T>> state) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            state->value = true;
        } else {
            state->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
    if (state->loop) state->loop->quit();
}

}  // namespace detail

// Thrown by `await` when the task has not ended within its bound.
struct AwaitTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs a task to its end and returns its value, or rethrows what it threw.
// Throws AwaitTimeout when it has not ended after `boundMs`.
template <typename T>
T await(QCoro::Task<T> task, int boundMs = 60000) {
    auto state = std::make_shared<detail::AwaitState<T>>();
    detail::finish(std::move(task), state);
    if (!state->done) {
        QEventLoop loop;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
        bound.start(boundMs);
        state->loop = &loop;
        loop.exec();
        state->loop = nullptr;
    }
    if (!state->done)
        throw AwaitTimeout("the awaited task did not end within " + std::to_string(boundMs) + " ms");
    if (state->error) std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state->value);
}

// How a task ended, for tests of failures: nothing when it succeeded, its
// ApiException when it failed with one. Any other ending (another exception
// type, no end within the bound) comes back as an ApiException whose message
// starts with "<unexpected>", so that neither a check for success nor a
// comparison of messages can pass by accident.
template <typename T>
std::optional<ApiException> failure(QCoro::Task<T> task, int boundMs = 60000) {
    try {
        await(std::move(task), boundMs);
    } catch (const ApiException &error) {
        return error;
    } catch (const std::exception &error) {
        return ApiException(QStringLiteral("<unexpected> ") + QString::fromUtf8(error.what()), -1);
    } catch (...) {
        return ApiException(QStringLiteral("<unexpected> unknown exception"), -1);
    }
    return std::nullopt;
}

// Whether a task failed with an error that is not an ApiException.
template <typename T>
bool failsOtherwise(QCoro::Task<T> task) {
    try {
        await(std::move(task));
    } catch (const ApiException &) {
        return false;
    } catch (const AwaitTimeout &) {
        return false;
    } catch (...) {
        return true;
    }
    return false;
}
