#pragma once

#include <QByteArray>

// A view of one received line, terminator included, valid only during the call that hands it over:
// the receive side reads lines where they lie instead of copying them.
class SlcanLine {
public:
    SlcanLine() = default;
    SlcanLine(const char* data, int size)
        : data_(data)
        , size_(size)
    {
    }
    // Views the bytes of `bytes`, which must outlive the view.
    SlcanLine(const QByteArray& bytes)
        : data_(bytes.constData())
        , size_(bytes.size())
    {
    }

    const char* constData() const { return data_; }
    int size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    char at(int k) const { return data_[k]; }

    // An owned copy, for a line kept beyond the call.
    QByteArray toByteArray() const { return QByteArray(data_, size_); }

private:
    const char* data_ = nullptr;
    int size_ = 0;
};
