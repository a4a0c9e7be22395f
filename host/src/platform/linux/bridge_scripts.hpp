// The page side of the bridge, injected at document start into the top frame only.
//
// Two scripts in two script worlds. Only the isolated world "velmora-bridge" holds the
// message handler, so no page script, and no script of any sub-frame, can post to the host
// directly. The page's own world gets `window.__VELMORA__`, which talks to the isolated
// script through DOM events on the top document (strings only, so nothing but data crosses
// between the worlds). Both scripts refuse to install outside the app origin, which
// bridge_script() writes in for __VELMORA_APP_ORIGIN__.
#pragma once

#include <string>

namespace velmora::host::platform::linux_gtk {

inline constexpr const char* kBridgeWorld = "velmora-bridge";
inline constexpr const char* kBridgeHandler = "velmora";

inline constexpr const char* kIsolatedScript = R"JS((() => {
  'use strict';
  if (window.top !== window || location.origin !== __VELMORA_APP_ORIGIN__) return;
  const handler = window.webkit.messageHandlers.velmora;
  const answer = (id, replyJson) => document.dispatchEvent(new CustomEvent('velmora:reply', {
    detail: '{"id":' + JSON.stringify(id) + ',"reply":' + replyJson + '}',
  }));
  document.addEventListener('velmora:request', (event) => {
    const text = event.detail;
    if (typeof text !== 'string') return;
    let id;
    try { id = JSON.parse(text).id; } catch { return; }
    if (typeof id !== 'number') return;
    handler.postMessage(text).then(
      (reply) => answer(id, typeof reply === 'string' ? reply : '{"ok":false,"error":"the host did not answer"}'),
      (error) => answer(id, JSON.stringify({ ok: false, error: String((error && error.message) || error) })));
  });
  window.__velmoraBridgeEmit = (text) => {
    document.dispatchEvent(new CustomEvent('velmora:event', { detail: text }));
  };
})();)JS";

inline constexpr const char* kPageScript = R"JS((() => {
  'use strict';
  if (window.top !== window || location.origin !== __VELMORA_APP_ORIGIN__) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  const parse = (text) => { try { return JSON.parse(text); } catch { return null; } };
  document.addEventListener('velmora:reply', (event) => {
    const message = typeof event.detail === 'string' ? parse(event.detail) : null;
    if (!message) return;
    const call = pending.get(message.id);
    if (!call) return;
    pending.delete(message.id);
    const reply = message.reply;
    if (reply && reply.ok === true) call.resolve(reply.value === undefined ? null : reply.value);
    else call.reject(reply && typeof reply.error === 'string' ? reply.error : 'the host did not answer');
  });
  document.addEventListener('velmora:event', (event) => {
    const message = typeof event.detail === 'string' ? parse(event.detail) : null;
    if (!message || typeof message.event !== 'string') return;
    const handlers = listeners.get(message.event);
    if (!handlers) return;
    for (const handler of [...handlers]) {
      try { handler(message.payload); } catch (error) { setTimeout(() => { throw error; }); }
    }
  });
  const invoke = (command, args) => new Promise((resolve, reject) => {
    if (typeof command !== 'string') { reject('the command name must be a string'); return; }
    let text;
    const id = nextId++;
    try {
      text = JSON.stringify({ id, command, args: args === undefined ? {} : args });
    } catch (error) {
      reject('the arguments of ' + command + ' cannot be sent: ' + String((error && error.message) || error));
      return;
    }
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('velmora:request', { detail: text }));
  });
  const listen = (event, handler) => new Promise((resolve, reject) => {
    if (typeof event !== 'string' || typeof handler !== 'function') {
      reject('listen needs an event name and a handler function');
      return;
    }
    const entry = (payload) => handler(payload);  // one entry per registration
    let handlers = listeners.get(event);
    if (!handlers) listeners.set(event, (handlers = new Set()));
    handlers.add(entry);
    resolve(() => { handlers.delete(entry); });
  });
  Object.defineProperty(window, '__VELMORA__', {
    value: Object.freeze({ invoke, listen }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";

// `source` with the app origin written in as a JS string literal.
std::string bridge_script(const char* source);

}  // namespace velmora::host::platform::linux_gtk
