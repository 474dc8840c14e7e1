#pragma once

#include <cstdint>
#include <unordered_set>

// Whether the user is typing in any of a screen's text fields, kept per field:
// one field reporting false (a touch elsewhere took its focus) leaves the flag
// true while another field is still being typed in. Fields are told apart by
// any stable key (the relaying node's instance id). Main thread only.
class TypingFlag {
public:
    // Records the field's state; returns whether any field is typing now.
    bool set(uint64_t field, bool typing);
    bool any() const { return !typing_fields.empty(); }
    void clear() { typing_fields.clear(); }

private:
    std::unordered_set<uint64_t> typing_fields;
};
