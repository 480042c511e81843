#pragma once
// Base of every error Tallix throws across an await. Each concrete error keeps its
// case (an enum class) and gives the fixed English sentence the user sees.
#include <QString>
#include <exception>
#include <string>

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

} // namespace tallix
