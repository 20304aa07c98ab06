#pragma once
// Root of the link's object tree. Events carry the object that raised them as
// `Sender`; listeners compare it by identity or cast it to what they expect.

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};
