/*
 * What the page loads as "js/mermaid.min.js": Mermaid's interface, with the library itself
 * ("js/mermaid/mermaid.min.js", beside this file) brought in when a drawing is first asked for.
 * Evaluating the library takes a few hundred milliseconds of the page's only thread, which a page
 * whose diagrams lie below its first screen need not spend before that screen is shown.
 * Once the library is in, window.mermaid is the library itself, and the stand-in, which a
 * document's script may have kept, hands everything asked of it on to the library.
 */
(function () {
  'use strict';

  // The library is known by its own functions: any element with the id "mermaid" makes
  // window.mermaid something too. A stand-in already there counts as well and is kept.
  function isMermaid(m) {
    return !!m && typeof m.initialize === 'function' && typeof m.render === 'function' &&
      typeof m.run === 'function';
  }
  if (isMermaid(window.mermaid)) return;

  var here = document.currentScript && document.currentScript.src;
  var address = (here ? here.replace(/[^\/]*$/, '') : 'qf:///js/') + 'mermaid/mermaid.min.js';
  var library = null;
  var loading = null;
  var failure = null;
  // What was asked before the library came: calls and assignments, made on it in this order
  // once it is in.
  var pending = [];
  // Whether the page's `.mermaid` elements are drawn when the page has loaded, as the library
  // does by itself unless the document turned that off.
  var startsOnLoad = true;

  // Mermaid's interface (the `mermaid` object and its `mermaidAPI`). Before the library is in, a
  // call that draws or answers brings the library in and gives a promise of what the library's
  // call gives; a call that only sets something up is kept for later and gives nothing, as the
  // library's does.
  var INTERFACE = {
    answers: ['parse', 'render', 'run', 'init', 'contentLoaded', 'registerExternalDiagrams', 'detectType',
              'getRegisteredDiagramsMetadata'],
    settings: ['initialize', 'registerLayoutLoaders', 'registerIconPacks', 'setParseErrorHandler'],
    values: { startOnLoad: true, parseError: undefined }
  };
  var API_INTERFACE = {
    answers: ['render', 'parse', 'getDiagramFromText', 'getConfig', 'getSiteConfig'],
    settings: ['initialize', 'setConfig', 'updateSiteConfig', 'reset', 'globalReset'],
    values: {}
  };

  function ownerOf(item) {
    return item.api ? library.mermaidAPI : library;
  }

  function make(item) {
    var owner = ownerOf(item);
    if ('value' in item) {
      owner[item.key] = item.value;
      return undefined;
    }
    return owner[item.key].apply(owner, item.args);
  }

  function handOn() {
    var items = pending;
    pending = [];
    items.forEach(function (item) {
      try {
        var result = make(item);
        if (item.resolve) item.resolve(result);
      } catch (e) {
        if (item.reject) item.reject(e);
      }
    });
  }

  function fail(error) {
    failure = error;
    var items = pending;
    pending = [];
    items.forEach(function (item) {
      if (item.reject) item.reject(error);
    });
    return error;
  }

  function loadLibrary() {
    if (!loading) {
      loading = new Promise(function (resolve, reject) {
        var script = document.createElement('script');
        script.src = address;
        script.onload = function () {
          var loaded = window.mermaid;
          if (loaded === standIn || !isMermaid(loaded)) {
            reject(fail(new Error('Mermaid did not load')));
            return;
          }
          library = loaded;
          handOn();
          // Decided before anyone else sets the library up: the page script turns the library's
          // own drawing on load off, as it draws its blocks itself.
          try {
            startsOnLoad = library.startOnLoad !== false && library.mermaidAPI.getConfig().startOnLoad !== false;
          } catch (e) {
            startsOnLoad = library.startOnLoad !== false;
          }
          resolve(library);
        };
        script.onerror = function () {
          reject(fail(new Error('Mermaid could not be loaded')));
        };
        // At the end of the body: an element added there restyles nothing before it.
        (document.body || document.documentElement).appendChild(script);
      });
    }
    return loading;
  }

  function passOn(key, api, answers) {
    return function () {
      var item = { key: key, api: api, args: Array.prototype.slice.call(arguments) };
      if (library) return make(item);
      if (!answers) {
        if (!failure) pending.push(item);
        return undefined;
      }
      if (failure) return Promise.reject(failure);
      var result = new Promise(function (resolve, reject) {
        item.resolve = resolve;
        item.reject = reject;
      });
      pending.push(item);
      loadLibrary().catch(function () {});
      return result;
    };
  }

  // The interface's names before the library is in; once it is, whatever the library has.
  function standInFor(spec, api, early) {
    spec.answers.forEach(function (key) { early[key] = passOn(key, api, true); });
    spec.settings.forEach(function (key) { early[key] = passOn(key, api, false); });
    Object.keys(spec.values).forEach(function (key) { early[key] = spec.values[key]; });
    return new Proxy(early, {
      get: function (target, key) {
        if (key === 'loadLibrary' || !library) return target[key];
        return ownerOf({ api: api })[key];
      },
      set: function (target, key, value) {
        if (library) {
          ownerOf({ api: api })[key] = value;
        } else {
          target[key] = value;
          if (!failure) pending.push({ key: key, api: api, value: value });
        }
        return true;
      },
      has: function (target, key) {
        return key === 'loadLibrary' || !library ? key in target : key in ownerOf({ api: api });
      }
    });
  }

  var standIn = standInFor(INTERFACE, false, {
    loadLibrary: loadLibrary,
    mermaidAPI: standInFor(API_INTERFACE, true, {})
  });
  window.mermaid = standIn;

  // The library draws the page's `.mermaid` elements once the page has loaded; brought in later,
  // it would miss that moment. A page without such elements leaves the library out.
  window.addEventListener('load', function () {
    if (failure || standIn.startOnLoad === false || !document.querySelector('.mermaid')) return;
    loadLibrary().then(function (mermaid) {
      if (startsOnLoad && mermaid.startOnLoad !== false) return mermaid.run();
    }).catch(function () {
      // A drawing that fails shows the library's own error in its place, or stays text.
    });
  }, false);
})();
