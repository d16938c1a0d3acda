#pragma once

#include "lua/LUAVM.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Translation
{

// Bounds one outermost request for a text. The recursion guard of a
// translation allows 51 ids in expansion, but ids that refer twice to the
// next need 2^n expansions within it, and nesting through several
// translations and Lua levels can still outgrow the stack. Once a bound is
// passed every further reference is refused, the text stops growing past the
// output bound, and one warning names the requested id. The Lua code of all
// its texts shares one instruction budget.
class ExpansionBudget
{
public:
    explicit ExpansionBudget(LUA::LUAVM& vm) : FVM(vm) {}

    static constexpr uint32_t maxExpansions = 100'000;
    static constexpr uint64_t maxOutputBytes = 16u * 1024u * 1024u;
    // In units of `Level`s. One unit takes about 400 bytes of stack in an
    // AddressSanitizer build, so a request stays within about half a MiB.
    static constexpr uint32_t maxNesting = 1'000;
    // What one Lua evaluation weighs against maxNesting: the interpreter's
    // own frames are much larger than ours.
    static constexpr uint32_t luaLevelWeight = 48;

    // One level of nesting for its lifetime. The outermost level starts a new
    // request named by `id` (when given).
    class Level
    {
    public:
        explicit Level(ExpansionBudget& budget, const std::string* id = nullptr, uint32_t weight = 1);
        ~Level();
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        ExpansionBudget& FBudget;
        uint32_t FWeight;
        std::optional<LUA::LUAVM::SharedBudget> FLuaBudget;
    };

    // One more string expansion: false once any bound is passed.
    bool admitReference();
    // `bytes` more copied into a text: false (and nothing may be copied) once
    // the output bound would be passed.
    bool admitOutput(uint64_t bytes);

    uint32_t nesting() const { return FNesting; }

private:
    void exhaust(const char* reason);

    LUA::LUAVM& FVM;
    std::string FRequestID;
    uint32_t FNesting = 0;
    uint32_t FExpansions = 0;
    uint64_t FOutput = 0;
    bool FExhausted = false;
    bool FOutputSpent = false;
};

} // namespace Translation
