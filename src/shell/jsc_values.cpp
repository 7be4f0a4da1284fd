/*
 * Reads one string property of a JavaScriptCore object, giving an empty string when the property
 * is missing or not a string.
 */
#include "shell/jsc_values.h"

namespace qm::shell {

std::string take_string(JSCValue* object, const char* property) {
    JSCValue* value = jsc_value_object_get_property(object, property);
    std::string text;
    if (value && jsc_value_is_string(value)) {
        gchar* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    if (value) g_object_unref(value);
    return text;
}

}  // namespace qm::shell
