#include "shell/page_api_script.h"

namespace qm::shell {

// Every built-in the script relies on is captured before the page's scripts
// run, and the key lives only in this closure; the exported function is a
// bound function, whose source text the page cannot read.
std::string_view page_api_script() {
    static constexpr std::string_view script = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quillmoorInvoke;
  if (!channel) return;
  var post = Function.prototype.call.bind(channel.postMessage, channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var NativePromise = Promise;
  var then = Function.prototype.call.bind(Promise.prototype.then);
  var toText = String;
  var key = '__QUILLMOOR_INVOKE_KEY__';
  function invoke(command, args) {
    return new NativePromise(function (resolve, reject) {
      var payload = stringify(args === undefined || args === null ? {} : args);
      then(post({ command: toText(command), args: payload === undefined ? '{}' : payload, key: key }),
        function (reply) {
          var answer = parse(reply);
          if (answer.ok) resolve(answer.value); else reject(answer.error);
        },
        function (error) { reject(toText(error && error.message || error)); });
    });
  }
  var host = Object.freeze({ invoke: invoke.bind(null) });
  Object.defineProperty(window, 'quillmoorHost', { value: host, enumerable: false, configurable: false, writable: false });
})();
)JS";
    return script;
}

std::string page_api_script_with_key(std::string_view script, std::string_view invoke_key) {
    std::string text(script);
    if (auto at = text.find(kInvokeKeyPlaceholder); at != std::string::npos)
        text.replace(at, kInvokeKeyPlaceholder.size(), invoke_key);
    return text;
}

}  // namespace qm::shell
