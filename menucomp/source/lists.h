// Singly linked record lists. Every record of the compiler begins with its
// `next` link; lists keep source order because records are only ever appended.
#pragma once

namespace menucomp {

template <typename Record>
struct RecordList {
    Record* head = nullptr;  // first record in source order
    Record* tail = nullptr;  // last record, so that appending takes constant time
};

// Links a new record (whose `next` is empty) behind the last record of the list.
template <typename Record>
void appendToList(RecordList<Record>& list, Record* record) {
    if (list.head == nullptr) {
        list.head = record;
    } else {
        list.tail->next = record;
    }
    list.tail = record;
}

}  // namespace menucomp
