// The end of a serialisation as the parser hands it over: its one final line
// break (CR LF, or LF CR) is dropped, so that a sink can put its own line
// ending after the text. Only that one pair goes: text ending in two line
// breaks keeps one.
#pragma once

class SerializedXmlTail {
public:
    static constexpr unsigned long lengthWithoutFinalLineBreak(const unsigned char* bytes,
                                                               unsigned long size) noexcept {
        if (size >= 2 && ((bytes[size - 2] == '\r' && bytes[size - 1] == '\n') ||
                          (bytes[size - 2] == '\n' && bytes[size - 1] == '\r'))) {
            return size - 2;
        }
        return size;
    }
};
