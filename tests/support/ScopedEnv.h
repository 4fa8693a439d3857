#pragma once

// An environment variable set for a scope, on POSIX and on Windows (which has
// no setenv; _putenv_s with an empty value removes the variable there).

#include <cstdlib>
#include <optional>
#include <string>

namespace vantor::test {

inline void setEnv(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void unsetEnv(const char* name) {
#ifdef _WIN32
    ::_putenv_s(name, "");
#else
    ::unsetenv(name);
#endif
}

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        setEnv(name, value);
    }
    ~ScopedEnv() {
        if (saved_) {
            setEnv(name_, saved_->c_str());
        } else {
            unsetEnv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace vantor::test
