/*
 * The preview page's own script. It runs once, at the end of the body, after KaTeX, Mermaid and
 * Prism (each only when the page loaded it) and:
 *   - typesets display math (`pre > code.language-math`) and inline math
 *     (`code.language-math.inline`) with KaTeX;
 *   - draws `code.language-mermaid` blocks with Mermaid;
 *   - highlights every other code block with Prism, loading language components through the
 *     autoloader from the page's own resource folder;
 *   - then sets data-qf-ready="true" on the root element, also when a library is missing or fails,
 *     so that whoever waits for the page never waits forever.
 * It makes no network requests of its own: everything it loads comes from "qf:///".
 */
(function () {
  'use strict';

  var root = document.documentElement;
  var script = document.currentScript || document.querySelector('script[src$="quenfold.js"]');
  var isDark = !!script && script.getAttribute('data-is-dark') === 'true';
  var isQuickLook = !!script && script.getAttribute('data-is-quicklook') === 'true';

  // A safety net: whatever a library does, the page reports ready within this time.
  var READY_DEADLINE_MS = 5000;

  root.classList.toggle('qf-dark', isDark);
  root.classList.toggle('qf-quicklook', isQuickLook);
  root.style.colorScheme = isDark ? 'dark' : 'light';

  var readySet = false;
  function markReady() {
    if (readySet) return;
    readySet = true;
    root.setAttribute('data-qf-ready', 'true');
  }
  var deadline = setTimeout(markReady, READY_DEADLINE_MS);

  function toArray(list) {
    return Array.prototype.slice.call(list);
  }

  function copyDataLine(from, to) {
    var line = from && from.getAttribute('data-line');
    if (line !== null && line !== undefined) to.setAttribute('data-line', line);
  }

  // ---- Math -------------------------------------------------------------------------------

  var katexOptions = function (displayMode) {
    // trust off: \href, \url, \includegraphics and \htmlClass & co. stay inert.
    return { displayMode: displayMode, throwOnError: false, trust: false, strict: 'ignore' };
  };

  function typesetMath() {
    var katex = window.katex;
    if (!katex || typeof katex.render !== 'function') return;

    toArray(document.querySelectorAll('code.language-math')).forEach(function (code) {
      var inline = code.classList.contains('inline');
      var tex = code.textContent || '';
      var pre = code.parentElement;
      var isBlock = !inline && pre && pre.tagName === 'PRE';
      var target = document.createElement(isBlock ? 'div' : 'span');
      target.className = inline ? 'qf-math-inline' : 'qf-math-display';
      try {
        katex.render(tex, target, katexOptions(!inline));
      } catch (e) {
        // throwOnError is off, so only a broken KaTeX gets here: keep the source visible.
        return;
      }
      if (isBlock) {
        copyDataLine(pre, target);
        pre.replaceWith(target);
      } else {
        code.replaceWith(target);
      }
    });
  }

  // ---- Diagrams ---------------------------------------------------------------------------

  // Takes the diagram sources out of the code blocks right away (before Prism could see them) and
  // draws them asynchronously; a diagram that fails to draw gets its code block back.
  function drawDiagrams() {
    var mermaid = window.mermaid;
    var codes = toArray(document.querySelectorAll('code.language-mermaid'));
    if (!mermaid || typeof mermaid.run !== 'function' || codes.length === 0) {
      return Promise.resolve();
    }

    var jobs = [];
    codes.forEach(function (code) {
      var block = code.parentElement && code.parentElement.tagName === 'PRE' ? code.parentElement : code;
      var host = document.createElement('div');
      host.className = 'qf-mermaid';
      copyDataLine(block, host);
      host.textContent = code.textContent || '';
      block.replaceWith(host);
      jobs.push({ host: host, block: block });
    });

    try {
      mermaid.initialize({
        startOnLoad: false,
        securityLevel: 'strict',
        theme: isDark ? 'dark' : 'default',
        suppressErrorRendering: true,
        fontFamily: getComputedStyle(document.body).fontFamily
      });
    } catch (e) {
      restoreFailed(jobs);
      return Promise.resolve();
    }

    var nodes = jobs.map(function (job) { return job.host; });
    var run;
    try {
      run = Promise.resolve(mermaid.run({ nodes: nodes, suppressErrors: true }));
    } catch (e) {
      run = Promise.resolve();
    }
    return run.catch(function () {}).then(function () { restoreFailed(jobs); });
  }

  function restoreFailed(jobs) {
    jobs.forEach(function (job) {
      if (!job.host.querySelector('svg') && job.host.parentNode) {
        job.host.replaceWith(job.block);
      }
    });
  }

  // ---- Code highlighting ------------------------------------------------------------------

  function highlightCode() {
    var Prism = window.Prism;
    if (!Prism || typeof Prism.highlightElement !== 'function') return Promise.resolve();

    var elements = toArray(document.querySelectorAll('pre > code[class*="language-"]')).filter(function (code) {
      return !code.classList.contains('language-math') && !code.classList.contains('language-mermaid');
    });
    if (elements.length === 0) return Promise.resolve();

    var getLanguage = (Prism.util && Prism.util.getLanguage) || function (el) {
      var m = /(?:^|\s)language-([\w-]+)/i.exec(el.className);
      return m ? m[1].toLowerCase() : 'none';
    };

    var autoloader = Prism.plugins && Prism.plugins.autoloader;
    var wanted = {};
    elements.forEach(function (code) {
      var lang = getLanguage(code);
      if (lang && lang !== 'none' && !(lang in Prism.languages)) wanted[lang] = true;
    });

    // Each language loads on its own, so that one unknown language does not hold back the rest.
    var loads = [];
    if (autoloader && typeof autoloader.loadLanguages === 'function') {
      Object.keys(wanted).forEach(function (lang) {
        loads.push(new Promise(function (resolve) {
          try {
            autoloader.loadLanguages([lang], resolve, resolve);
          } catch (e) {
            resolve();
          }
        }));
      });
    }

    return Promise.all(loads).then(function () {
      elements.forEach(function (code) {
        if (!(getLanguage(code) in Prism.languages)) return;
        try {
          Prism.highlightElement(code, false);
        } catch (e) {
          // A grammar that throws leaves its block plain.
        }
      });
    });
  }

  // Prism highlights every page on DOMContentLoaded unless told not to; this script decides when
  // and what to highlight instead.
  if (window.Prism) window.Prism.manual = true;

  // Math and the diagram sources are handled at once, while the document is still being parsed,
  // so that Prism never treats them as code.
  try {
    typesetMath();
  } catch (e) {
    // Leave the sources as they are.
  }
  var diagrams;
  try {
    diagrams = drawDiagrams();
  } catch (e) {
    diagrams = Promise.resolve();
  }
  var code;
  try {
    code = highlightCode();
  } catch (e) {
    code = Promise.resolve();
  }

  Promise.all([diagrams.catch(function () {}), code.catch(function () {})]).then(function () {
    clearTimeout(deadline);
    markReady();
  });
})();
