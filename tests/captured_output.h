// Captures what the program prints, for tests that check output text.
#pragma once

#include <cstdio>
#include <string>

#include "output.h"

// Redirects output to a temporary file for the object's lifetime and reads it back on demand; the
// stream is reset before the file closes.
class CapturedOutput {
public:
    CapturedOutput() : file_(tmpfile()) { set_output_stream(file_); }
    ~CapturedOutput() {
        set_output_stream(nullptr);
        if (file_) fclose(file_);
    }
    std::string text() {
        fflush(file_);
        std::string result;
        rewind(file_);
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), file_)) > 0) result.append(buffer, n);
        // Back to the end, so later output follows what was read.
        fseek(file_, 0, SEEK_END);
        return result;
    }

private:
    FILE* file_;
};
