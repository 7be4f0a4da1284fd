/*
 * Supplies the script that each page runs, and the text the shell builds around it. The script
 * captures the WebKit message channels, then installs window.quillmoorHost: a frozen object whose
 * bound invoke, followDownload, endDownload and afterPaint post messages tagged with a key, plus a
 * hidden, non-writable download-state hook. If the page has no quillmoorInvoke channel, the script
 * installs neither. page_api_script_with_key writes the key into the script text.
 * download_state_call gives the body through which download progress reaches a hook. Paint
 * questions are numbered as they are asked: three asked in one task share one post, and its answer
 * true settles numbers 1 to 3 together.
 */
#include "config/page_api_script.h"

namespace qm::config {

// Every built-in the script relies on is captured before the page's scripts
// run, and the key lives only in this closure; the exported function is a
// bound function, whose source text the page cannot read.
std::string_view page_api_script() {
    // invoke posts the command, its arguments as JSON text ('{}' when they are absent) and the
    // key. Each [piece, id] reply posts {more: id, key} and passes the next reply back to settle
    // with the pieces gathered so far, until a final [piece] resolves with them joined. A files
    // answer is expanded: with prefix "/m/", folders ["a/"] and rows ["x.qm3d", 0, 12, 34], the
    // record is name "x.qm3d", path "/m/a/x.qm3d", relative_path "a/x.qm3d", size 12, modified 34.
    // A non-string entry among the rows is taken whole as one record.
    static constexpr std::string_view script = R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.quillmoorInvoke;
  if (!channel) return;
  var post = Function.prototype.call.bind(channel.postMessage, channel);
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var isArray = Array.isArray;
  var NativePromise = Promise;
  var then = Function.prototype.call.bind(Promise.prototype.then);
  var toText = String;
  var key = '__QUILLMOOR_INVOKE_KEY__';
  var push = Function.prototype.call.bind(Array.prototype.push);
  var join = Function.prototype.call.bind(Array.prototype.join);
  // A resolved text comes as [text], or in pieces, [piece, id] until the last
  // [piece]; every other answer as its JSON envelope. A reply of any other
  // shape rejects the call with a text that says why it cannot be read, so
  // that every call settles.
  var hasOwn = Function.prototype.call.bind(Object.prototype.hasOwnProperty);
  var isInteger = Number.isInteger;
  function cannotRead(why) { return "The host's reply cannot be read: " + why + '.'; }
  function causeOf(error) {
    try { return toText(error && error.message || error); } catch (ignored) { return 'a failure without a text'; }
  }
  // Posts `message` with `send` and hands its reply to `take`; a post that fails rejects with the engine's text.
  function ask(send, message, take, reject) {
    try {
      then(send(message), take, function (error) { reject(causeOf(error)); });
    } catch (error) {
      reject(causeOf(error));
    }
  }
  // Settles the call with `reply`, `pieces` the text taken before it.
  function settle(reply, pieces, resolve, reject) {
    try {
      var why = isArray(reply) ? takePiece(reply, pieces, resolve, reject) : takeEnvelope(reply, pieces.length > 0, resolve, reject);
      if (why !== undefined) reject(cannotRead(why));
    } catch (error) {
      reject(cannotRead(causeOf(error)));
    }
  }
  // Each of these settles the call, or asks for the next piece, and gives
  // nothing; or gives why the reply cannot be read.
  function takePiece(reply, pieces, resolve, reject) {
    var length = reply.length;
    var piece = reply[0];
    var id = length === 2 ? reply[1] : undefined;
    if (length !== 1 && length !== 2 || typeof piece !== 'string' || length === 2 && (typeof id !== 'string' || id === ''))
      return 'a piece of a text is not [text] or [text, id]';
    push(pieces, piece);
    if (length === 1) resolve(pieces.length === 1 ? pieces[0] : join(pieces, ''));
    else ask(post, { more: id, key: key }, function (next) { settle(next, pieces, resolve, reject); }, reject);
    return undefined;
  }
  function takeEnvelope(reply, inText, resolve, reject) {
    if (typeof reply !== 'string') return 'it is neither a text nor a list of pieces';
    var answer;
    try {
      answer = parse(reply);
    } catch (error) {
      return 'it is not JSON';
    }
    if (typeof answer !== 'object' || answer === null || isArray(answer)) return 'it is not an object';
    var ok = hasOwn(answer, 'ok') ? answer.ok : undefined;
    if (ok === false) {
      var cause = hasOwn(answer, 'error') ? answer.error : undefined;
      if (typeof cause !== 'string') return 'its error is not a text';
      reject(cause);
      return undefined;
    }
    if (ok !== true) return 'its ok is neither true nor false';
    if (inText) return 'it gives a value where the next piece of a text was due';
    if (hasOwn(answer, 'files')) {
      var list = expandFiles(answer.files);
      if (typeof list === 'string') return list;
      resolve(list);
    } else if (hasOwn(answer, 'value')) resolve(answer.value);
    else return 'it holds neither a value nor files';
    return undefined;
  }
  // A list of file records written compactly: a row is a record's name, the
  // index of its folder, size and modified; a record of any other shape is
  // its whole object. Gives the list, or why it does not add up.
  function expandFiles(files) {
    var whole = typeof files === 'object' && files !== null && hasOwn(files, 'rows') && hasOwn(files, 'folders') && hasOwn(files, 'prefix');
    var rows = whole ? files.rows : null, folders = whole ? files.folders : null, prefix = whole ? files.prefix : null;
    if (!isArray(rows) || !isArray(folders) || typeof prefix !== 'string') return 'its file list lacks its rows, folders or prefix';
    var list = [];
    var count = 0;
    for (var i = 0; i < rows.length;) {
      var name = rows[i];
      if (typeof name !== 'string') {
        if (typeof name !== 'object' || name === null || isArray(name)) return fileRecord(count) + ' is neither a row nor an object';
        list[count++] = name;
        i += 1;
        continue;
      }
      if (i + 4 > rows.length) return fileRecord(count) + ' ends before its folder, size and modified';
      var folder = rows[i + 1], size = rows[i + 2], modified = rows[i + 3];
      if (!isInteger(folder) || folder < 0 || folder >= folders.length || typeof folders[folder] !== 'string')
        return fileRecord(count) + ' names no folder of the list';
      if (typeof size !== 'number' || typeof modified !== 'number') return fileRecord(count) + ' has a size or modified that is not a number';
      var relative = folders[folder] + name;
      list[count++] = { name: name, path: prefix + relative, relative_path: relative, size: size, modified: modified };
      i += 4;
    }
    return list;
  }
  function fileRecord(count) { return 'record ' + (count + 1) + ' of its file list'; }
  function invoke(command, args) {
    return new NativePromise(function (resolve, reject) {
      var payload = stringify(args === undefined || args === null ? {} : args);
      ask(post, { command: toText(command), args: payload === undefined ? '{}' : payload, key: key },
        function (reply) { settle(reply, [], resolve, reject); }, reject);
    });
  }
  // Downloads: the page follows one by its blob address; the shell reports
  // "started", then "finished" or "failed" with its cause, through the hook
  // below, which ignores every call without this run's key.
  var followers = new Map();
  var mapGet = Function.prototype.call.bind(Map.prototype.get);
  var mapSet = Function.prototype.call.bind(Map.prototype.set);
  var mapDelete = Function.prototype.call.bind(Map.prototype.delete);
  function followDownload(url, listener) {
    var address = toText(url);
    mapSet(followers, address, listener);
    return function stop() {
      if (mapGet(followers, address) === listener) mapDelete(followers, address);
    };
  }
  function reportDownload(callKey, url, state, cause) {
    if (callKey !== key) return;
    var listener = mapGet(followers, url);
    if (typeof listener !== 'function') return;
    if (state !== 'started') mapDelete(followers, url);
    listener(state, cause === undefined || cause === null ? '' : toText(cause));
  }
  Object.defineProperty(window, '__quillmoorDownloadState', { value: reportDownload.bind(null), enumerable: false, configurable: false, writable: false });
  // The page gives up waiting for a download to start: the shell answers with
  // its end once it has one, which the follower then hears, unless it heard
  // the end already.
  var ending = handlers.quillmoorEndDownload;
  var postEnd = ending && Function.prototype.call.bind(ending.postMessage, ending);
  function endDownload(url) {
    var address = toText(url);
    if (!postEnd) return NativePromise.reject('The window cannot end downloads.');
    return new NativePromise(function (resolve, reject) {
      ask(postEnd, { url: address, key: key }, function (end) {
        if (!isArray(end) || (end[0] !== 'finished' && end[0] !== 'failed')) {
          reject('The window did not say how the download of ' + address + ' ended.');
          return;
        }
        reportDownload(key, address, end[0], end[1]);
        resolve();
      }, reject);
    });
  }
  // Paints: a question is answered once the window has painted what the page
  // had handed over when it asked. The questions asked in one task share one
  // post, sent as the task's microtasks run; the window answers a post true
  // after a paint that drew the web view, and false when a later post took its
  // place before that, whose answer then covers its questions too. So the
  // window holds a post or two however often the page asks.
  var painted = handlers.quillmoorPainted;
  var postPainted = painted && Function.prototype.call.bind(painted.postMessage, painted);
  var slice = Function.prototype.call.bind(Array.prototype.slice);
  var soon = NativePromise.resolve();
  var asked = 0;
  var questions = [];
  var postDue = false;
  var unanswered = 0;
  // Settles, in order, the questions numbered up to `upTo`: resolved, or rejected with the cause.
  function answerUpTo(upTo, cause) {
    var count = 0;
    while (count < questions.length && questions[count].number <= upTo) count += 1;
    if (count === 0) return;
    var done = slice(questions, 0, count);
    questions = slice(questions, count);
    for (var i = 0; i < done.length; i += 1) {
      if (cause === null) done[i].resolve();
      else done[i].reject(cause);
    }
  }
  function postSoon() {
    if (postDue) return;
    postDue = true;
    then(soon, postQuestions);
  }
  function postQuestions() {
    postDue = false;
    var upTo = asked;
    unanswered += 1;
    then(postPainted(0), function (answer) {
      unanswered -= 1;
      if (answer === true) answerUpTo(upTo, null);
      else if (answer !== false) answerUpTo(upTo, 'The window answered a paint question with ' + toText(answer) + '.');
      // Replaced by a post that is not there (the page's own): these questions need one of their own.
      else if (unanswered === 0 && questions.length > 0) postSoon();
    }, function (error) {
      unanswered -= 1;
      answerUpTo(upTo, toText(error && error.message || error));
    });
  }
  function afterPaint() {
    if (!postPainted) return NativePromise.reject('The window does not tell its paints.');
    return new NativePromise(function (resolve, reject) {
      asked += 1;
      push(questions, { number: asked, resolve: resolve, reject: reject });
      postSoon();
    });
  }
  var host = Object.freeze({ invoke: invoke.bind(null), followDownload: followDownload.bind(null), endDownload: endDownload.bind(null), afterPaint: afterPaint.bind(null) });
  Object.defineProperty(window, 'quillmoorHost', { value: host, enumerable: false, configurable: false, writable: false });
})();
)JS";
    // The view points at a static literal, so it stays valid for the whole program and callers may
    // keep it without copying.
    return script;
}

// The body is built once into a function-local static, whose initialization C++ makes thread-safe.
// key, url, state and cause are free names in it, so it only works where the caller binds them. In
// the page script, reportDownload ignores a call without the run's key and removes the follower on
// any state but "started". endDownload's reply takes that same path, so a follower hears at most
// one end.
std::string_view download_state_call() {
    // A page loaded since the download began has no follower for it: nothing happens.
    static const std::string body = "const hook = window." + std::string(kDownloadStateHook) +
                                    ";\n"
                                    "if (typeof hook === 'function') hook(key, url, state, cause);";
    // Returning a view of the static spares each call from rebuilding or copying the text.
    return body;
}

// Copies script and swaps only the first occurrence of kInvokeKeyPlaceholder for invoke_key,
// inserted as is with no escaping; with no occurrence, the copy comes back unchanged. The script
// declares its key as a single-quoted literal. So when that literal is what gets replaced, a key
// holding a quote, backslash or line break would change the script's code instead of becoming its
// value.
std::string page_api_script_with_key(std::string_view script, std::string_view invoke_key) {
    std::string text(script);
    // find returns the earliest match, so any later occurrence of the placeholder stays in the
    // text.
    if (auto at = text.find(kInvokeKeyPlaceholder); at != std::string::npos)
        text.replace(at, kInvokeKeyPlaceholder.size(), invoke_key);
    // The result is a fresh string per call, so each key gets its own copy of the script.
    return text;
}

}  // namespace qm::config
