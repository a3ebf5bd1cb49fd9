// The growable string that records typed text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editor/growable_string.h"
#include "platform/interaction.h"
#include "support/key_table.h"

namespace {

// Caption that the tests expect on each message box they inspect here, whichever constructor or
// growth step raised it.
const char kTitle[] = "Message Dispatched";

class MstringTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test body early, so hook state set through
    // mstring_test does not carry over into the next test.
    void TearDown() override { mstring_test::reset(); }
    // Every byte from length to capacity is zero.
    static bool zeroTail(const mstring& s) {
        // Starting at length rather than length + 1 makes the terminator part of the check. A
        // string with capacity 0 passes without its text pointer being read.
        for (int i = s.length; i < s.capacity; ++i)
            if (s.text[i] != 0) return false;
        return true;
    }
    // A failed ASSERT returns from this helper only, and the calling test runs on. The count is
    // checked first because boxes[0] must exist before it is read.
    void expectOneBox(const char* text) {
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text, text);
        EXPECT_EQ(ui.boxes[0].title, kTitle);
        EXPECT_EQ(ui.boxes[0].style, static_cast<UINT>(MB_OK));
        EXPECT_EQ(ui.boxes[0].owner, nullptr);
    }
    // Built anew for each test and before its body, so it is already collecting when the first
    // mstring is constructed and its list starts empty.
    ScriptedInteraction ui;
};

TEST_F(MstringTest, FreshStringHas80ZeroBytes) {
    mstring s;
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.block, 80);
    EXPECT_EQ(s.length, 0);
    EXPECT_EQ(s.get_size(), 80);
    EXPECT_TRUE(zeroTail(s));
    EXPECT_STREQ(s.get_string(), "");
    EXPECT_TRUE(ui.boxes.empty());
}

struct AddCase {
    const char* name;
    // The bytes are fed until the terminator, so a zero byte cannot be part of a case; adding zero
    // has its own test.
    const char* keys;  // each byte is one add(char)
    const char* expect;
};

class MstringAddChars : public MstringTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(MstringAddChars, RecordsWhatWasFinallyTyped) {
    const AddCase& c = GetParam();
    mstring s;
    // For "ab\bc" the text goes a, ab, a, ac, leaving length 2 after four calls. A backspace on an
    // empty string is ignored, so "a\b\b\bz" ends as "z".
    for (const char* k = c.keys; *k; ++k) s.add(*k);
    EXPECT_STREQ(s.get_string(), c.expect);
    EXPECT_EQ(s.length, static_cast<int>(std::strlen(c.expect)));
    EXPECT_TRUE(zeroTail(s));
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, MstringAddChars,
                         ::testing::Values(AddCase{"BackspaceRemovesLast", "ab\bc", "ac"},
                                           AddCase{"BackspaceOnEmpty", "\b", ""},
                                           AddCase{"BackspacesPastStart", "a\b\b\bz", "z"},
                                           AddCase{"AllErased", "abc\b\b\b", ""},
                                           AddCase{"Plain", "hello world\r\n", "hello world\r\n"}),
                         RowName());

TEST_F(MstringTest, AddingZeroChangesNothing) {
    mstring s;
    s.add('x');
    s.add('\0');
    EXPECT_EQ(s.length, 1);
    EXPECT_STREQ(s.get_string(), "x");
}

// Each character needs room for itself and the terminator: 79 characters plus one zero fill the 80
// bytes exactly, so the next one has to double the capacity to 160.
TEST_F(MstringTest, EightiethCharacterDoublesTheBuffer) {
    mstring s;
    std::string typed;
    for (int i = 0; i < 79; ++i) {
        // Cycling through the alphabet makes a shifted or partly copied buffer visible, which a
        // run of one repeated letter would hide.
        char c = static_cast<char>('a' + i % 26);
        s.add(c);
        typed += c;
    }
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.length, 79);
    s.add('Z');
    typed += 'Z';
    EXPECT_EQ(s.capacity, 160);
    EXPECT_EQ(s.length, 80);
    EXPECT_EQ(std::string(s.get_string()), typed);
    EXPECT_TRUE(zeroTail(s));
}

struct GrowCase {
    int existing;  // characters added one by one first
    int added;     // then one string of this length
    int capacity;  // expected capacity afterwards
};

class MstringAddString : public MstringTest, public ::testing::WithParamInterface<GrowCase> {};

// Growth is decided by one test and sized by another. A string that fits is stored with no spare
// room asked for, which is why 78 characters stay in 80 bytes although 78 + 10 is 88. Once growth
// is needed, the capacity doubles until total length plus 10 fits: 300 + 10 passes 160 and stops
// at 320.
TEST_P(MstringAddString, GrowsByDoublingUntilThereIsRoom) {
    const GrowCase& c = GetParam();
    mstring s;
    std::string expect;
    for (int i = 0; i < c.existing; ++i) {
        s.add('e');
        expect += 'e';
    }
    std::string more(static_cast<std::size_t>(c.added), 'x');
    s.add(more.c_str());
    expect += more;
    EXPECT_EQ(s.capacity, c.capacity);
    EXPECT_EQ(s.length, c.existing + c.added);
    EXPECT_EQ(std::string(s.get_string()), expect);
    EXPECT_TRUE(zeroTail(s));
    EXPECT_TRUE(ui.boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MstringAddString,
                         ::testing::Values(GrowCase{0, 300, 320},  // 80 -> 160 -> 320
                                           GrowCase{0, 78, 80},    // fits: 78 < 79
                                           GrowCase{0, 79, 160},   // 79 >= 79 grows
                                           GrowCase{70, 80, 160},  // 150 + 10 <= 160
                                           GrowCase{70, 81, 320},  // 151 + 10 > 160
                                           GrowCase{0, 0, 80}));

TEST_F(MstringTest, AddNullStringDoesNothing) {
    mstring s;
    s.add('q');
    s.add(static_cast<const char*>(nullptr));
    EXPECT_STREQ(s.get_string(), "q");
    EXPECT_TRUE(ui.boxes.empty());
}

// The 80th of the 100 characters doubled the buffer to 160. Clearing goes back to one block
// instead of keeping the larger buffer, and the string can be used again at once.
TEST_F(MstringTest, ClearAfterGrowthGivesFreshBlock) {
    mstring s;
    for (int i = 0; i < 100; ++i) s.add('k');
    ASSERT_EQ(s.capacity, 160);
    s.clear();
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(zeroTail(s));
    s.add('n');
    EXPECT_STREQ(s.get_string(), "n");
}

TEST_F(MstringTest, ClearOfBlockSizedBufferKeepsAndZeroesIt) {
    mstring s;
    s.add("abcdef");
    // The address is taken before the clear so that the test can tell a buffer that was zeroed in
    // place from one that was swapped for another of equal size.
    char* before = s.get_string();
    s.clear();
    EXPECT_EQ(s.get_string(), before);
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(zeroTail(s));
}

TEST_F(MstringTest, ClearKeepsGrownBufferWhenNewOneCannotBeHad) {
    mstring s;
    for (int i = 0; i < 100; ++i) s.add('k');
    // Armed only after the growth to 160, so the failure hits the allocation made by clear. The
    // text is still erased, in the old buffer, and no message is shown.
    mstring_test::failAllocation(1);
    s.clear();
    EXPECT_EQ(s.capacity, 160);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(zeroTail(s));
    EXPECT_TRUE(ui.boxes.empty());
}

// The requested size sets only the first capacity; block stays at 80. Doubling works from the
// capacity: four characters and the terminator fill 5 bytes, the fifth character takes it to 10,
// and eight characters plus the terminator need just 9.
TEST_F(MstringTest, SizedConstructor) {
    mstring s(5);
    EXPECT_EQ(s.capacity, 5);
    EXPECT_EQ(s.block, 80);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(zeroTail(s));
    for (char c : std::string("abcdefgh")) s.add(c);
    EXPECT_STREQ(s.get_string(), "abcdefgh");
    EXPECT_EQ(s.capacity, 10);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MstringTest, SizedConstructorRefusesNonPositiveSize) {
    for (int size : {0, -3}) {
        // A new recorder for each size keeps the count at one message per constructor call.
        ScriptedInteraction local;
        mstring s(size);
        EXPECT_EQ(s.capacity, 0);
        EXPECT_EQ(s.length, 0);
        ASSERT_EQ(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, "Invalid size to mstring constructor");
        EXPECT_EQ(local.boxes[0].title, kTitle);
        EXPECT_EQ(local.boxes[0].style, static_cast<UINT>(MB_OK));
    }
}

TEST_F(MstringTest, CharConstructor) {
    // The char argument must select the char constructor. Taken as an int, 'w' would be a size of
    // 119 and leave the string empty.
    mstring s('w');
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.length, 1);
    EXPECT_STREQ(s.get_string(), "w");
    mstring z('\0');
    EXPECT_EQ(z.length, 0);
    mstring b('\b');
    EXPECT_EQ(b.length, 0);
    EXPECT_STREQ(b.get_string(), "");
}

struct TextCase {
    std::size_t len;
    int capacity;
};

class MstringTextCtor : public MstringTest, public ::testing::WithParamInterface<TextCase> {};

// Text that fits with its terminator gets the normal block: 79 + 1 is 80. Longer text gets its
// length plus 10, so 80 gives 90 and 200 gives 210.
TEST_P(MstringTextCtor, CapacityIsBlockOrLengthPlusTen) {
    std::string src(GetParam().len, 'm');
    mstring s(src.c_str());
    EXPECT_EQ(s.capacity, GetParam().capacity);
    EXPECT_EQ(s.length, static_cast<int>(src.size()));
    EXPECT_EQ(std::string(s.get_string()), src);
    EXPECT_TRUE(zeroTail(s));
}

INSTANTIATE_TEST_SUITE_P(Lengths, MstringTextCtor,
                         ::testing::Values(TextCase{0, 80}, TextCase{79, 80}, TextCase{80, 90},
                                           TextCase{200, 210}));

TEST_F(MstringTest, TextConstructorRefusesNull) {
    mstring s(static_cast<const char*>(nullptr));
    EXPECT_EQ(s.capacity, 0);
    EXPECT_EQ(s.length, 0);
    expectOneBox("Null passed to mstring constructor");
}

TEST_F(MstringTest, FailedAllocationInEachConstructor) {
    struct Make {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. The string is destroyed
        // inside the call, so its numbers are copied out, and destroying a string without a buffer
        // is exercised too.
        void (*make)(int& capacity, int& length);
    };
    const Make makes[] = {
        {"default",
         [](int& c, int& l) {
             mstring s;
             c = s.capacity;
             l = s.length;
         }},
        {"sized",
         [](int& c, int& l) {
             mstring s(40);
             c = s.capacity;
             l = s.length;
         }},
        {"char",
         [](int& c, int& l) {
             mstring s('a');
             c = s.capacity;
             l = s.length;
         }},
        {"text",
         [](int& c, int& l) {
             mstring s("abc");
             c = s.capacity;
             l = s.length;
         }},
    };
    for (const Make& m : makes) {
        SCOPED_TRACE(m.name);
        ScriptedInteraction local;
        // Armed again for every constructor, because one armed failure is used up by one
        // allocation.
        mstring_test::failAllocation(1);
        // Starting from -1 tells a value that was really set to 0 from one that was never written.
        int capacity = -1, length = -1;
        m.make(capacity, length);
        EXPECT_EQ(capacity, 0);
        EXPECT_EQ(length, 0);
        ASSERT_GE(local.boxes.size(), 1u);
        EXPECT_EQ(local.boxes[0].text, "Unable to allocate mstring");
        EXPECT_EQ(local.boxes[0].title, kTitle);
        EXPECT_EQ(local.boxes[0].style, static_cast<UINT>(MB_OK));
        EXPECT_EQ(local.boxes[0].owner, nullptr);
    }
}

// Doubling a capacity of 0 would stay at 0, so growth from a failed constructor has to begin with
// a block of 80. This holds both after a failed allocation and after a refused null.
TEST_F(MstringTest, StringWithFailedConstructorStillTakesCharacters) {
    mstring_test::failAllocation(1);
    mstring s;
    ASSERT_EQ(s.capacity, 0);
    s.add('a');
    s.add('b');
    EXPECT_STREQ(s.get_string(), "ab");
    EXPECT_EQ(s.capacity, 80);
    mstring t(static_cast<const char*>(nullptr));
    t.add("xyz");
    EXPECT_STREQ(t.get_string(), "xyz");
    EXPECT_EQ(t.capacity, 80);
}

TEST_F(MstringTest, FailedGrowthDropsTheCharacter) {
    mstring s;
    std::string typed(79, 'r');
    for (char c : typed) s.add(c);
    ASSERT_EQ(s.capacity, 80);
    // With 79 characters stored, the next one needs a larger buffer. When that fails, only the new
    // character is lost; text, length and capacity stay as they were.
    mstring_test::failAllocation(1);
    s.add('!');
    EXPECT_EQ(std::string(s.get_string()), typed);
    EXPECT_EQ(s.capacity, 80);
    EXPECT_EQ(s.length, 79);
    expectOneBox("Unable to re-allocate mstring");
    s.add('?');  // the next growth works again
    EXPECT_EQ(s.capacity, 160);
    EXPECT_EQ(std::string(s.get_string()), typed + "?");
}

TEST_F(MstringTest, FailedGrowthDropsTheString) {
    mstring s;
    s.add("keep");
    mstring_test::failAllocation(1);
    // The 76 bytes left after "keep" could take part of this string, but it is dropped whole, with
    // a single message.
    s.add(std::string(100, 'd').c_str());
    EXPECT_STREQ(s.get_string(), "keep");
    EXPECT_EQ(s.capacity, 80);
    expectOneBox("Unable to re-allocate mstring");
}

TEST_F(MstringTest, ReAllocateKeepsTheText) {
    mstring s;
    s.add("text");
    EXPECT_EQ(s.re_allocate(200), 1);
    EXPECT_EQ(s.capacity, 200);
    EXPECT_STREQ(s.get_string(), "text");
    EXPECT_TRUE(zeroTail(s));
    // Shrinking is allowed down to an exact fit: four characters and the terminator make 5, with
    // no spare room demanded. The function reports refusal by returning 0 and shows no message
    // itself, unlike a failed add.
    EXPECT_EQ(s.re_allocate(5), 1);
    EXPECT_STREQ(s.get_string(), "text");
    // Too small for the text and its terminator: refused, nothing changes.
    EXPECT_EQ(s.re_allocate(4), 0);
    EXPECT_EQ(s.re_allocate(0), 0);
    EXPECT_EQ(s.capacity, 5);
    EXPECT_STREQ(s.get_string(), "text");
    mstring_test::failAllocation(1);
    EXPECT_EQ(s.re_allocate(100), 0);
    EXPECT_EQ(s.capacity, 5);
    EXPECT_STREQ(s.get_string(), "text");
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(MstringTest, CapacityStaysWithinSixteenBits) {
    mstring s;
    std::string big(32000, 'b');
    s.add(big.c_str());
    // Doubling from 80 reaches 20480 and would next give 40960, so the capacity is capped at
    // 32767, which still holds 32000 + 10.
    EXPECT_EQ(s.capacity, 32767);
    EXPECT_EQ(s.length, 32000);
    ASSERT_TRUE(ui.boxes.empty());
    // A string fits up to two bytes short of the capacity, a character up to one byte short;
    // past that, growth is refused with a message.
    s.add(std::string(765, 'c').c_str());
    EXPECT_EQ(s.length, 32765);
    s.add('z');
    // 32766 characters and the terminator now fill all 32767 bytes, so the next character would
    // need a growth that the cap forbids.
    EXPECT_EQ(s.length, 32766);
    EXPECT_TRUE(ui.boxes.empty());
    s.add('y');
    EXPECT_EQ(s.length, 32766);
    // The last stored character is still the one accepted before the refusal.
    EXPECT_EQ(s.text[32765], 'z');
    EXPECT_EQ(s.capacity, 32767);
    expectOneBox("Unable to re-allocate mstring");
}

TEST_F(MstringTest, BackspaceInsideAddedString) {
    mstring s;
    s.add("ab");
    // Backspaces within a string act as typed ones and reach text added earlier: abc, ab, a, ad.
    // The final length is therefore 2, not the sum of the two argument lengths.
    s.add("c\b\bd");
    EXPECT_STREQ(s.get_string(), "ad");
    EXPECT_EQ(s.length, 2);
    EXPECT_TRUE(zeroTail(s));
}

}  // namespace
