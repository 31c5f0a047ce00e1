// How the module's calls (src/wasm/*_calls.cpp) read the JavaScript
// values they are given. A caller's value can run code when it is read (a
// getter, toString, valueOf, a Proxy) and that code can throw; so can a
// buffer that has been detached. An exception that unwinds the module's
// frames leaves their stack and their blocks behind, so every read that can
// throw is made here, where it is caught: these only convert a value or copy
// bytes, and answer `undefined` for a value of another kind, a Symbol (which
// the module takes as a value that could not be read) where reading threw,
// and null where JavaScript had no memory for what they make. Every check
// and message is the module's.
Module["values"] = (function () {
  var unreadable = Symbol("unreadable");
  var encoder = new TextEncoder();
  var getter = function (of, name) {
    return Object.getOwnPropertyDescriptor(of.prototype, name).get;
  };
  // The views' own getters, which no property of the value itself can stand in for.
  var typedArray = Object.getPrototypeOf(Uint8Array);
  var views = [
    [getter(typedArray, "buffer"), getter(typedArray, "byteOffset"), getter(typedArray, "byteLength")],
    [getter(DataView, "buffer"), getter(DataView, "byteOffset"), getter(DataView, "byteLength")],
  ];
  var bufferLength = getter(ArrayBuffer, "byteLength");
  // %TypedArray%.prototype[Symbol.toStringTag] is undefined for all else, and never throws.
  var typedArrayName = getter(typedArray, Symbol.toStringTag);
  var isTypedArray = function (v) {
    return typedArrayName.call(v) !== undefined;
  };
  return {
    // Number(v), or NaN where it throws (a Symbol, a valueOf that throws).
    number: function (v) {
      if (typeof v === "number") return v;
      try {
        return Number(v);
      } catch (e) {
        return NaN;
      }
    },
    // String(v) in UTF-8; a Symbol is no text.
    text: function (v) {
      var text;
      if (typeof v === "symbol") return unreadable;
      try {
        text = typeof v === "string" ? v : String(v);
      } catch (e) {
        return unreadable;
      }
      try {
        return encoder.encode(text);
      } catch (e) {
        return null;
      }
    },
    // A new Uint8Array over the bytes of an ArrayBuffer, a typed array or a
    // DataView; one over the module's own memory is copied, which the
    // module's growing would detach. A detached buffer holds no bytes.
    bytes: function (v) {
      var buffer, offset, length;
      try {
        var view = ArrayBuffer.isView(v) ? views[isTypedArray(v) ? 0 : 1] : null;
        if (view) {
          buffer = view[0].call(v);
          offset = view[1].call(v);
          length = view[2].call(v);
        } else {
          bufferLength.call(v);  // throws for anything but an ArrayBuffer
          buffer = v;
          offset = 0;
          length = undefined;
        }
      } catch (e) {
        if (!ArrayBuffer.isView(v)) return undefined;
        return new Uint8Array(0);  // a DataView over a detached buffer
      }
      try {
        var bytes = new Uint8Array(buffer, offset, length);
      } catch (e) {
        return new Uint8Array(0);
      }
      try {
        return buffer === HEAPU8.buffer ? bytes.slice() : bytes;
      } catch (e) {
        return null;
      }
    },
    // object[name].
    get: function (object, name) {
      try {
        return object[name];
      } catch (e) {
        return unreadable;
      }
    },
    // The own enumerable properties, in order, as [name, value] pairs.
    entries: function (object) {
      var names;
      try {
        names = Object.keys(object);
      } catch (e) {
        return unreadable;
      }
      var pairs = [];
      for (var i = 0; i < names.length; ++i) {
        var value;
        try {
          value = object[names[i]];
        } catch (e) {
          value = unreadable;
        }
        pairs.push([names[i], value]);
      }
      return pairs;
    },
    // The first 16 items of an array or a typed array, more than any setting
    // takes, each a number or its text; undefined for anything else.
    items: function (v) {
      try {
        if (!Array.isArray(v) && !isTypedArray(v)) return undefined;
        var count = Math.min(16, Number(v.length)) || 0;
        var items = [];
        for (var i = 0; i < count; ++i) {
          var item = v[i];
          items.push(typeof item === "number" ? item : String(item));
        }
        return items;
      } catch (e) {
        return unreadable;
      }
    },
    // f(argument).
    call: function (f, argument) {
      try {
        return f(argument);
      } catch (e) {
        return unreadable;
      }
    },
    // A copy of a view of the module's memory.
    copy: function (view) {
      try {
        return new Uint8Array(view);
      } catch (e) {
        return null;
      }
    },
    // ASCII as a string: Node's latin1 decoding, where there is Node, is by
    // far the fastest way to a long one.
    ascii: function (view) {
      try {
        if (typeof Buffer === "undefined") return new TextDecoder("utf-8").decode(view);
        return Buffer.from(view.buffer, view.byteOffset, view.byteLength).toString("latin1");
      } catch (e) {
        return null;
      }
    },
  };
})();
