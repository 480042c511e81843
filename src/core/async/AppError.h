#pragma once
// Base of every error Tallix throws across an await. Each concrete error keeps its
// case (an enum class) and gives the fixed English sentence the user sees.
#include <QString>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace tallix {

class AppError : public std::exception {
  public:
    virtual QString message() const = 0;
    const char* what() const noexcept override {
        if (m_what.empty())
            m_what = message().toStdString();
        return m_what.c_str();
    }

  private:
    mutable std::string m_what;
};

// What read gives for the error held by error when that is an E, else nothing (another
// kind of error, or none):
//
//     readError<JSONRPCError>(failure, &JSONRPCError::kind) == JSONRPCError::Kind::timedOut
template <class E, class Read>
auto readError(const std::exception_ptr& error, Read&& read)
    -> std::optional<std::decay_t<std::invoke_result_t<Read, const E&>>> {
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const E& e) {
        return std::invoke(std::forward<Read>(read), e);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace tallix
