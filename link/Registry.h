#pragma once
// Members that register with an owner and are called back from a snapshot:
// a callback may free or register members, so each call first checks that
// its member is still there. Every registration gets a serial number, so a
// member freed during the walk and a new one created at the same address are
// told apart.

#include <algorithm>
#include <cstdint>
#include <vector>

template <class T>
class TRegistry {
public:
    struct TEntry {
        T* Member;
        std::uint64_t Serial;
    };

    void Add(T* Member) { FEntries.push_back({Member, FNextSerial++}); }
    void Remove(T* Member) {
        std::erase_if(FEntries, [Member](const TEntry& e) { return e.Member == Member; });
    }
    void Clear() { FEntries.clear(); }
    // True while the registration that Entry records still stands.
    bool StillThere(const TEntry& Entry) const {
        return std::any_of(FEntries.begin(), FEntries.end(), [&](const TEntry& e) {
            return e.Member == Entry.Member && e.Serial == Entry.Serial;
        });
    }
    // The members in the order they registered, to walk while they change.
    std::vector<TEntry> Snapshot() const { return FEntries; }
    std::size_t Size() const { return FEntries.size(); }

private:
    std::vector<TEntry> FEntries;
    std::uint64_t FNextSerial = 1;
};
