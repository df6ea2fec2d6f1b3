// Writes the files bench/run measures with, into the folder given:
//   CODE.SNA     a 48K machine whose RAM above 6000h is filled with machine code as a
//                compiler or a person writes it (routines of common instructions, calls into
//                the ROM and between routines, messages and tables in between), a picture
//                on the screen and a BASIC loader;
//   CODE.RAM     its 49,152 bytes of RAM alone, for disassemblers that take a raw image;
//   BASIC.SNA    a machine holding a 700-line BASIC program;
//   DIMS.SNA     a machine whose variables hold a character array of 254 dimensions of
//                size 3, running to the end of memory (its listing is some 38 MB);
//   files/       20,000 small .Z80 files (a freshly booted machine with one BASIC line
//                that tells them apart), S0000001.Z80 to S0020000.Z80.
// Everything comes from a fixed-seed generator, so every run measures the same bytes.
//
//   qelt_bench_fixtures FOLDER [FILE_COUNT]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/builders.h"

namespace {

// xorshift32: small, fast and the same everywhere.
class Random {
public:
    explicit Random(std::uint32_t state) : state_(state) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint32_t state_;
};

// ROM routines that programs call most.
constexpr int ROM_CALLS[] = {0x0D6B, 0x1601, 0x203C, 0x03B5, 0x22E5, 0x24BA, 0x0DAF, 0x2DE3, 0x15D4,
                             0x028E, 0x1F54, 0x2D2B, 0x1E94, 0x0BDB, 0x0E9B, 0x16B0, 0x0C0A, 0x2BF1};
constexpr int SYSTEM_VARIABLES[] = {0x5C08, 0x5C3B, 0x5C3C, 0x5C48, 0x5C4B, 0x5C53, 0x5C78, 0x5C7B,
                                    0x5C8D, 0x5C8F, 0x5C88, 0x5C84, 0x5C6A, 0x5C36, 0x5C3A};
constexpr int CODE_START = 0x6000;
constexpr int CODE_END = 0xFF57;  // the UDGs follow
constexpr int DATA_AREA = 0xF000;

class CodeWriter {
public:
    CodeWriter(fx::Memory48& mem, Random& random) : mem_(mem), random_(random) {}

    int address() const { return at_; }
    bool full() const { return at_ > CODE_END - 64; }

    void routine() {
        const int start = at_;
        routines_.push_back(start);
        const int pushes = random_.below(3);
        static constexpr std::uint8_t PUSH[] = {0xC5, 0xD5, 0xE5, 0xF5}, POP[] = {0xC1, 0xD1, 0xE1, 0xF1};
        for (int i = 0; i < pushes; ++i) emit({PUSH[i]});
        const int length = 6 + random_.below(30);
        for (int i = 0; i < length && !full(); ++i) instruction(start);
        for (int i = pushes - 1; i >= 0; --i) emit({POP[i]});
        if (random_.chance(85)) {
            emit({0xC9});  // RET
        } else {
            jump(0xC3, earlierRoutine());  // JP to a routine already written
        }
    }

    // A message (the last letter with bit 7 set, as the ROM's own messages), a table of
    // words or eight bytes of a graphic.
    void data() {
        switch (random_.below(3)) {
            case 0: {
                static const char* const WORDS[] = {"SCORE", "LIVES",  "GAME OVER", "PRESS ANY KEY", "HIGH",
                                                    "LEVEL", "PLAYER", "START",     "PAUSED",        "TIME"};
                std::string text = WORDS[random_.below(10)];
                text += ' ';
                text += WORDS[random_.below(10)];
                for (std::size_t i = 0; i < text.size(); ++i) {
                    auto c = static_cast<std::uint8_t>(text[i]);
                    emit({static_cast<std::uint8_t>(i + 1 == text.size() ? c | 0x80 : c)});
                }
                break;
            }
            case 1:
                for (int i = 0, n = 2 + random_.below(8); i < n; ++i) word(earlierRoutine());
                break;
            default:
                for (int i = 0; i < 8; ++i) emit({static_cast<std::uint8_t>(random_.next())});
        }
    }

private:
    void emit(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) fx::poke(mem_, at_++, b);
    }
    void word(int value) {
        emit({static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)});
    }
    void jump(std::uint8_t opcode, int target) {
        emit({opcode});
        word(target);
    }
    int earlierRoutine() {
        return routines_.empty()
                   ? CODE_START
                   : routines_[static_cast<std::size_t>(random_.below(static_cast<int>(routines_.size())))];
    }
    int dataAddress() { return DATA_AREA + random_.below(0x0F00); }
    std::uint8_t reg() {  // B C D E H L A (not (HL))
        static constexpr std::uint8_t R[] = {0, 1, 2, 3, 4, 5, 7};
        return R[random_.below(7)];
    }
    std::uint8_t small() { return static_cast<std::uint8_t>(random_.below(random_.chance(50) ? 16 : 256)); }

    void instruction(int routineStart) {
        const int kind = random_.below(100);
        if (kind < 16) {
            emit({static_cast<std::uint8_t>(0x40 | reg() << 3 | reg())});  // LD r,r'
        } else if (kind < 26) {
            emit({static_cast<std::uint8_t>(0x06 | reg() << 3), small()});  // LD r,n
        } else if (kind < 33) {
            static constexpr std::uint8_t LD_RR[] = {0x01, 0x11, 0x21};
            jump(LD_RR[random_.below(3)], random_.chance(60) ? dataAddress() : random_.below(0x300));
        } else if (kind < 39) {
            jump(random_.chance(50) ? 0x3A : 0x32, SYSTEM_VARIABLES[random_.below(15)]);  // LD A,(nn)/(nn),A
        } else if (kind < 43) {
            jump(random_.chance(50) ? 0x2A : 0x22, dataAddress());  // LD HL,(nn)/(nn),HL
        } else if (kind < 51) {
            static constexpr std::uint8_t INC_DEC[] = {0x23, 0x2B, 0x13, 0x1B, 0x03,
                                                       0x0B, 0x3C, 0x3D, 0x04, 0x05};
            emit({INC_DEC[random_.below(10)]});
        } else if (kind < 59) {
            emit({static_cast<std::uint8_t>(0x80 | random_.below(8) << 3 | reg())});  // ADD..CP r
        } else if (kind < 64) {
            static constexpr std::uint8_t IMM[] = {0xFE, 0xE6, 0xF6, 0xC6, 0xD6};
            emit({IMM[random_.below(5)], small()});
        } else if (kind < 71) {
            // A conditional relative jump within the routine, backwards or a little forward.
            static constexpr std::uint8_t JR[] = {0x20, 0x28, 0x30, 0x38, 0x18};
            int back = at_ + 2 - routineStart;
            int e = random_.chance(50) && back > 2 ? -random_.below(back < 120 ? back : 120) - 2
                                                   : 2 + random_.below(6);
            emit({JR[random_.below(5)], static_cast<std::uint8_t>(e & 0xFF)});
        } else if (kind < 73) {
            int back = at_ + 2 - routineStart;
            emit({0x10, static_cast<std::uint8_t>(-(back < 120 ? back : 120) & 0xFF)});  // DJNZ
        } else if (kind < 81) {
            bool rom = random_.chance(55);
            jump(0xCD, rom ? ROM_CALLS[random_.below(18)] : earlierRoutine());
        } else if (kind < 83) {
            emit({0xD7});  // RST 10h
        } else if (kind < 87) {
            std::uint8_t d = static_cast<std::uint8_t>(random_.below(12));
            emit({0xDD,
                  random_.chance(60) ? static_cast<std::uint8_t>(0x46 | reg() << 3)
                                     : static_cast<std::uint8_t>(0x70 | reg()),
                  d});  // LD r,(IX+d) / LD (IX+d),r
        } else if (kind < 91) {
            std::uint8_t op =
                static_cast<std::uint8_t>((random_.below(3) + 1) << 6 | random_.below(8) << 3 | reg());
            emit({0xCB,
                  random_.chance(20) ? static_cast<std::uint8_t>(0x20 | reg()) : op});  // SLA / BIT,RES,SET
        } else if (kind < 95) {
            static constexpr std::uint8_t ED[] = {0xB0, 0x52, 0x42, 0x44, 0xB8, 0x5A};
            emit({0xED, ED[random_.below(6)]});
        } else if (kind < 97) {
            emit({0xEB});  // EX DE,HL
        } else {
            emit({0xDD, 0x21});  // LD IX,nn
            word(dataAddress());
        }
    }

    fx::Memory48& mem_;
    Random& random_;
    int at_ = CODE_START;
    std::vector<int> routines_;
};

fx::Memory48 codeMachine() {
    fx::MachineOptions options;
    options.ramtop = CODE_START - 1;
    fx::Memory48 mem =
        fx::spectrumWithBasic({fx::basicLine(10, "CLEAR 24575"), fx::basicLine(20, "LOAD \"\"CODE"),
                               fx::basicLine(30, "RANDOMIZE USR 24576")},
                              {}, options);
    // A title and coloured bands, as a game leaves its screen.
    fx::drawLetters(mem, 2, 4, "QELT BENCH", 2);
    for (int row = 0; row < 24; ++row)
        for (int column = 0; column < 32; ++column)
            fx::setAttribute(mem, row, column, static_cast<std::uint8_t>(row < 6 ? 0x47 : 0x38 | (row % 8)));
    Random random(0x2545F491u);
    CodeWriter code(mem, random);
    while (!code.full()) {
        code.routine();
        if (random.chance(25)) code.data();
    }
    return mem;
}

fx::Memory48 basicMachine() {
    Random random(0x9E3779B9u);
    static const char* const NAMES[] = {"a", "b", "x", "y", "n", "score", "lives", "t"};
    std::vector<fx::BasicLine> lines;
    for (int i = 1; i <= 700; ++i) {
        const int number = i * 10;
        const std::string v = NAMES[random.below(8)];
        const std::string n = std::to_string(random.below(256));
        std::string text;
        switch (random.below(12)) {
            case 0:
                text = "PRINT AT " + std::to_string(random.below(22)) + "," +
                       std::to_string(random.below(32)) + ";\"Line " + std::to_string(number) + "\"";
                break;
            case 1:
                text = "LET " + v + "=" + v + "+" + n;
                break;
            case 2:
                text = "IF " + v + ">" + n + " THEN GO TO " + std::to_string(10 * (1 + random.below(700)));
                break;
            case 3:
                text = "FOR k=1 TO " + n + ": NEXT k";
                break;
            case 4:
                text = "POKE " + std::to_string(23296 + random.below(2000)) + "," + n + ": BEEP .5," +
                       std::to_string(random.below(24));
                break;
            case 5:
                text = "REM section " + std::to_string(i) + " of the program";
                break;
            case 6:
                text = "GO SUB " + std::to_string(10 * (1 + random.below(700)));
                break;
            case 7:
                text = "DATA " + n + "," + std::to_string(random.below(1000)) + ",1.5,-2";
                break;
            case 8:
                text = "INK " + std::to_string(random.below(8)) + ": PAPER " +
                       std::to_string(random.below(8)) + ": CLS";
                break;
            case 9:
                text = "PLOT " + n + "," + std::to_string(random.below(176)) + ": DRAW 10,20";
                break;
            case 10:
                text = "LET a$=\"text " + n + "\": PRINT a$;" + v;
                break;
            default:
                text = "READ " + v + ": RETURN";
                break;
        }
        lines.push_back(fx::basicLine(number, text));
    }
    return fx::spectrumWithBasic(
        lines, {fx::numberVar("a", 1), fx::numberVar("score", 1250), fx::stringVar('a', "text")});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelt_bench_fixtures FOLDER [FILE_COUNT]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int fileCount = argc > 2 ? std::stoi(argv[2]) : 20000;
    try {
        const fx::Memory48 code = codeMachine();
        fx::writeBytes(folder + "/CODE.SNA", fx::makeSna(code, fx::stackPointerFor(CODE_START - 1)));
        fx::writeBytes(folder + "/CODE.RAM", fx::Bytes(code.begin(), code.end()));
        fx::writeBytes(folder + "/BASIC.SNA", fx::makeSna(basicMachine(), fx::DEFAULT_SP));
        fx::writeBytes(folder + "/DIMS.SNA", fx::makeSna(fx::manyDimensionsMachine(), fx::DEFAULT_SP));

        std::filesystem::create_directories(folder + "/files");
        for (int i = 1; i <= fileCount; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "S%07d.Z80", i);
            fx::Memory48 mem =
                fx::spectrumWithBasic({fx::basicLine(10, "REM file " + std::to_string(i))}, {});
            fx::writeBytes(folder + "/files/" + name, fx::makeZ80(mem));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qelt_bench_fixtures: %s\n", e.what());
        return 1;
    }
    return 0;
}
