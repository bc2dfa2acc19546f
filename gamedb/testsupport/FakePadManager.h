// A scripted pad manager for the database tests: it answers a set connected-pad mask and hands out pads for the
// pad numbers it is told are present. Installs itself as the process-wide manager for its lifetime. Test code
// only; main thread.
#pragma once

#include <cstdint>

#include "norva/game/GameDevice.h"
#include "norva/game/HidMan.h"

namespace tmpdb::testing {

class FakePadManager final : public norva::game::HidMan {
public:
    // connectedMask: bit i set, pad i connected; presentMask: bit i set, GetPad(i) answers a pad.
    FakePadManager(uint32_t connectedMask, uint32_t presentMask) : connected_(connectedMask), present_(presentMask) {
        norva::game::SetHidMan(this);
    }
    ~FakePadManager() override {
        if (norva::game::GetHidMan() == this) norva::game::SetHidMan(nullptr);
    }
    FakePadManager(const FakePadManager&) = delete;
    FakePadManager& operator=(const FakePadManager&) = delete;

    uint32_t GetActivePadMask() override { return connected_; }
    norva::game::Pad* GetPad(uint32_t index) override {
        return index < norva::game::kGamePadCount && (present_ & (1u << index)) != 0 ? &pads_[index] : nullptr;
    }

private:
    uint32_t connected_;
    uint32_t present_;
    norva::game::Pad pads_[norva::game::kGamePadCount];
};

}  // namespace tmpdb::testing
