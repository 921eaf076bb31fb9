/*
 * What the page loads as "js/mermaid.min.js": Mermaid's interface, with the library itself
 * ("js/mermaid/mermaid.min.js", beside this file) brought in when a drawing is first asked for.
 * Evaluating the library takes a few hundred milliseconds of the page's only thread, which a page
 * whose diagrams lie below its first screen need not spend before that screen is shown.
 * Once the library is in, window.mermaid is the library itself.
 */
(function () {
  'use strict';
  if (window.mermaid) return;

  var here = document.currentScript && document.currentScript.src;
  var address = (here ? here.replace(/[^\/]*$/, '') : 'qf:///js/') + 'mermaid/mermaid.min.js';
  var library = null;
  var loading = null;
  // Settings given before the library is in, handed on in order once it is.
  var settings = [];

  function loadLibrary() {
    if (!loading) {
      loading = new Promise(function (resolve, reject) {
        var script = document.createElement('script');
        script.src = address;
        script.onload = function () {
          var loaded = window.mermaid;
          if (!loaded || loaded === standIn || typeof loaded.initialize !== 'function') {
            reject(new Error('Mermaid did not load'));
            return;
          }
          library = loaded;
          settings.forEach(function (config) { library.initialize(config); });
          settings = [];
          resolve(library);
        };
        script.onerror = function () {
          reject(new Error('Mermaid could not be loaded'));
        };
        // At the end of the body: an element added there restyles nothing before it.
        (document.body || document.documentElement).appendChild(script);
      });
    }
    return loading;
  }

  function onceLoaded(name) {
    return function () {
      var args = arguments;
      return loadLibrary().then(function (mermaid) {
        return mermaid[name].apply(mermaid, args);
      });
    };
  }

  var standIn = {
    loadLibrary: loadLibrary,
    initialize: function (config) {
      if (library) library.initialize(config);
      else settings.push(config);
    },
    render: onceLoaded('render'),
    run: onceLoaded('run'),
    parse: onceLoaded('parse')
  };
  window.mermaid = standIn;
})();
