#include "language/definitions.h"

#include "source/compilation.h"

namespace {

const char* const defaultExitText = "Exit Pop-up";  // text of the automatic exit item until an exitmenu statement

}  // namespace

void initialiseDefinitions(Compilation& c) {
    c.definitions = Definitions{};
    std::int16_t* words = c.definitions.settings.words;
    words[SW_SIGNATURE] = static_cast<std::int16_t>(imageSignature);
    words[SW_VERSION] = static_cast<std::int16_t>(imageVersion);
    words[SW_SENSITIVITY_1] = 10;
    words[SW_SENSITIVITY_2] = 10;
    words[SW_HYSTERESIS_1] = 2;
    words[SW_HYSTERESIS_2] = 2;
    words[SW_REVERSE_VIDEO] = 1;
    c.definitions.exitText = defaultExitText;
}
