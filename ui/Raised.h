#pragma once

// A flag that is up while a scope runs, and as it was before once the
// scope is left, whichever way: a message shown over another leaves the
// flag up for the one below.
class Raised {
public:
    explicit Raised(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~Raised() { m_flag = m_before; }
    Raised(const Raised&) = delete;
    Raised& operator=(const Raised&) = delete;

private:
    bool& m_flag;
    const bool m_before;
};
