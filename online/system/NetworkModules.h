// The engine modules of the network layer: "Nio" (network input and output) and "Ncl" (network client).
#pragma once

#include "qel/framework/Module.h"

namespace qel::nio {

inline constexpr const char* kNioModuleName = "Nio";

// Depends on "QelKernel"; Setup is the base's empty step. Start opens the network layer's event dispatch and
// End closes it. In the static module table. Main thread.
class NioModule : public Module {
public:
    // The process-wide module, built on first call and destroyed at exit.
    static NioModule* GetInstance();

    void Start() override;
    void End() override;
    // Between Start and End. Any thread.
    bool IsStarted() const;

private:
    NioModule();
    ~NioModule() override = default;
};

}  // namespace qel::nio

namespace qel::ncl {

inline constexpr const char* kNclModuleName = "Ncl";

// Depends on "Nio" and "QelCore"; its Setup does nothing. Start brings the network client up (it holds no
// connection until the online system opens one) and End takes it down. In the static module table. Main
// thread.
class NclModule : public Module {
public:
    static NclModule* GetInstance();

    void Setup() override {}
    void Start() override;
    void End() override;
    bool IsStarted() const;

private:
    NclModule();
    ~NclModule() override = default;
};

}  // namespace qel::ncl
