/*
 * The preview page's own script. It runs once, at the end of the body, after KaTeX, Mermaid and
 * Prism (each only when the page loaded it) and:
 *   - typesets display math (`pre > code.language-math`) and inline math
 *     (`code.language-math.inline`) with KaTeX;
 *   - draws `code.language-mermaid` blocks with Mermaid;
 *   - highlights every other code block with Prism, loading language components through the
 *     autoloader from the page's own resource folder.
 * What is on screen is done first, before the page first paints where it can be done at once;
 * the rest follows in short slices while the page is idle, so that a large page shows early and
 * stays responsive. Whatever scrolls into view is done next.
 * Two marks on the root element tell whoever waits how far it got, also when a library is missing
 * or fails, so that nobody waits forever:
 *   - data-qf-ready="true": the first screen is finished (at the latest after five seconds);
 *   - data-qf-complete="true": the whole page is finished.
 * It makes no network requests of its own: everything it loads comes from "qf:///".
 */
(function () {
  'use strict';

  var root = document.documentElement;
  var script = document.currentScript || document.querySelector('script[src$="quenfold.js"]');
  var isDark = !!script && script.getAttribute('data-is-dark') === 'true';
  var isQuickLook = !!script && script.getAttribute('data-is-quicklook') === 'true';

  // A safety net: whatever a library does, the page reports its first screen within this time.
  var READY_DEADLINE_MS = 5000;
  // A language load or a diagram that has not settled by then counts as failed, so that the
  // whole page is always finished in the end.
  var STEP_LIMIT_MS = 5000;
  // Work per slice when the page has no idle callbacks: a few milliseconds, but no less than the
  // page itself took since the last slice (a large page's layout after each slice can take
  // longer than the slice), up to MAX_SLICE_MS.
  var SLICE_MS = 8;
  var MAX_SLICE_MS = 50;
  // How often the first screen is looked at again after its work moved the text.
  var FIRST_SCREEN_ROUNDS = 5;
  // At most this many items are taken as visible per look, whatever the layout says.
  var VISIBLE_LIMIT = 2000;

  // Changing the root's style restyles and lays out the whole page: done once the first screen
  // is reported, so that a large page is not laid out twice before it shows.
  function styleRoot() {
    root.classList.toggle('qf-dark', isDark);
    root.classList.toggle('qf-quicklook', isQuickLook);
    root.style.colorScheme = isDark ? 'dark' : 'light';
  }

  var readySet = false;
  function markReady() {
    if (readySet) return;
    readySet = true;
    clearTimeout(deadline);
    root.setAttribute('data-qf-ready', 'true');
    setTimeout(styleRoot, 0);
    // Diagrams off the first screen (and Mermaid's set-up with them) wait until it is reported,
    // and then start in a task of their own so that the report is not held back.
    drawDiagramsSoon();
  }
  var deadline = setTimeout(markReady, READY_DEADLINE_MS);

  var completeSet = false;
  function markComplete() {
    if (completeSet) return;
    completeSet = true;
    markReady();
    root.setAttribute('data-qf-complete', 'true');
    window.removeEventListener('scroll', onViewChange);
    window.removeEventListener('resize', onViewChange);
  }

  function now() {
    return window.performance && performance.now ? performance.now() : Date.now();
  }

  function copyDataLine(from, to) {
    var line = from && from.getAttribute('data-line');
    if (line !== null && line !== undefined) to.setAttribute('data-line', line);
  }

  // Settles `fn`'s callback once: when it calls back or after STEP_LIMIT_MS, whichever is first.
  function limited(fn) {
    return new Promise(function (resolve) {
      var timer = setTimeout(resolve, STEP_LIMIT_MS);
      function settle() {
        clearTimeout(timer);
        resolve();
      }
      try {
        fn(settle);
      } catch (e) {
        settle();
      }
    });
  }

  // ---- The work -----------------------------------------------------------------------------

  // One item per math element, diagram and code block, in document order. `node` is the item's
  // element in the document now (the typeset math or the diagram's host once replaced).
  var TODO = 0, WAITING = 1, RUNNING = 2, DONE = 3;
  var items = [];
  var diagrams = [];
  var remaining = 0;
  var diagramsLeft = 0;

  // Prism highlights every page on DOMContentLoaded unless told not to; this script decides when
  // and what to highlight instead, so that math and diagram blocks are never treated as code.
  if (window.Prism) window.Prism.manual = true;

  (function collect() {
    var found = document.querySelectorAll('code.language-math, code.language-mermaid, pre > code[class*="language-"]');
    for (var i = 0; i < found.length; i++) {
      var code = found[i];
      var kind = code.classList.contains('language-math') ? 'math'
        : code.classList.contains('language-mermaid') ? 'diagram' : 'code';
      var item = { kind: kind, node: code, code: code, state: TODO };
      if (kind === 'diagram') diagrams.push(item);
      items.push(item);
    }
    remaining = items.length;
    diagramsLeft = diagrams.length;
  })();

  function finish(item) {
    if (item.state === DONE) return;
    item.state = DONE;
    remaining--;
    if (item.kind === 'diagram') diagramsLeft--;
  }

  // ---- Math -------------------------------------------------------------------------------

  var katexOptions = function (displayMode) {
    // trust off: \href, \url, \includegraphics and \htmlClass & co. stay inert.
    return { displayMode: displayMode, throwOnError: false, trust: false, strict: 'ignore' };
  };

  function typeset(item) {
    var katex = window.katex;
    var code = item.code;
    if (katex && typeof katex.render === 'function' && code.parentNode) {
      var inline = code.classList.contains('inline');
      var pre = code.parentElement;
      var isBlock = !inline && pre && pre.tagName === 'PRE';
      var target = document.createElement(isBlock ? 'div' : 'span');
      target.className = inline ? 'qf-math-inline' : 'qf-math-display';
      var rendered = true;
      try {
        katex.render(code.textContent || '', target, katexOptions(!inline));
      } catch (e) {
        // throwOnError is off, so only a broken KaTeX gets here: keep the source visible.
        rendered = false;
      }
      if (rendered) {
        if (isBlock) {
          copyDataLine(pre, target);
          pre.replaceWith(target);
        } else {
          code.replaceWith(target);
        }
        item.node = target;
      }
    }
    finish(item);
  }

  // ---- Code highlighting ------------------------------------------------------------------

  var Prism = window.Prism;
  var havePrism = !!Prism && typeof Prism.highlightElement === 'function';
  var autoloader = havePrism && Prism.plugins && Prism.plugins.autoloader;
  var getLanguage = (havePrism && Prism.util && Prism.util.getLanguage) || function (el) {
    var m = /(?:^|\s)language-([\w-]+)/i.exec(el.className);
    return m ? m[1].toLowerCase() : 'none';
  };
  // Per language asked for: the blocks waiting for it, until its load has settled.
  var loading = {};
  var settled = {};
  // Blocks whose language has settled, to be done before the walk goes on.
  var resumed = [];

  // Each language loads on its own, when the first block of it comes up, so that one unknown
  // language does not hold back the others and the first screen's languages come first.
  function loadLanguage(lang) {
    loading[lang] = [];
    limited(function (done) {
      autoloader.loadLanguages([lang], done, done);
    }).then(function () {
      var waiting = loading[lang];
      delete loading[lang];
      settled[lang] = true;
      for (var i = 0; i < waiting.length; i++) {
        waiting[i].state = TODO;
        resumed.push(waiting[i]);
      }
      wake();
    });
  }

  function highlight(item) {
    var code = item.code;
    if (!havePrism) return finish(item);
    var lang = getLanguage(code);
    if (!(lang in Prism.languages)) {
      var canLoad = lang && lang !== 'none' && autoloader && typeof autoloader.loadLanguages === 'function';
      if (!canLoad || settled[lang]) return finish(item);
      if (!loading[lang]) loadLanguage(lang);
      item.state = WAITING;
      loading[lang].push(item);
      return;
    }
    try {
      Prism.highlightElement(code, false);
    } catch (e) {
      // A grammar that throws leaves its block plain.
    }
    finish(item);
  }

  // ---- Diagrams ---------------------------------------------------------------------------

  // Diagrams are drawn one at a time (Mermaid queues its drawings anyway), those on screen first.
  //
  // Mermaid draws into a hidden frame of the page's origin that has the page's style sheets, so
  // that its text is measured as the page would lay it out; the finished drawing then moves into
  // the page. Drawing in the page itself adds and removes a scratch style sheet for every diagram,
  // and on a large page each such change restyles the whole page (seconds at a few megabytes).
  // For the same reason each drawing's style sheet goes to the end of the body, after every other
  // one, where adding it restyles only what it matches, and Mermaid's edge-animation keyframes,
  // which restyle everything, are dropped from a drawing that has no animated edge.
  var mermaidState = 0; // 0 not set up, 1 setting up, 2 usable, -1 unusable
  var drawer = null;    // { mermaid: the instance that draws, container: where it draws }
  var frame = null;
  var drawing = false;
  var diagramCursor = 0;
  var diagramCount = 0;
  var EDGE_KEYFRAMES = /@keyframes\s+(?:edge-animation-frame|dash)\s*\{(?:[^{}]*\{[^{}]*\})*[^{}]*\}/g;

  function mermaidOptions() {
    return {
      startOnLoad: false,
      securityLevel: 'strict',
      theme: isDark ? 'dark' : 'default',
      suppressErrorRendering: true,
      fontFamily: getComputedStyle(document.body).fontFamily
    };
  }

  function usable(mermaid) {
    return !!mermaid && typeof mermaid.render === 'function' && typeof mermaid.initialize === 'function';
  }

  // Opens the drawing frame; calls `done` once it is usable or has failed.
  function openFrame(done) {
    var source = document.querySelector('script[src$="mermaid.min.js"]');
    if (!source) return done();
    frame = document.createElement('iframe');
    frame.setAttribute('aria-hidden', 'true');
    frame.tabIndex = -1;
    frame.style.cssText = 'position:absolute;left:-10000px;top:0;border:0;visibility:hidden;height:600px;width:' +
      (root.clientWidth || window.innerWidth || 800) + 'px';
    frame.qfLoaded = function () {
      var win = frame && frame.contentWindow;
      var mermaid = win && win.mermaid;
      if (usable(mermaid)) {
        try {
          mermaid.initialize(mermaidOptions());
          drawer = { mermaid: mermaid, container: win.document.getElementById('qf-content') };
        } catch (e) {
          drawer = null;
        }
      }
      done();
    };
    document.body.appendChild(frame);
    var sheets = '';
    var links = document.head.querySelectorAll('link[rel="stylesheet"], style');
    for (var i = 0; i < links.length; i++) sheets += links[i].outerHTML;
    var doc = frame.contentDocument;
    // A script the parser meets waits for the style sheets before it, so the frame reports
    // itself once its styles and Mermaid are both in.
    doc.open();
    doc.write('<!DOCTYPE html><html><head><meta charset="utf-8">' + sheets + '</head>' +
      '<body><div class="markdown-preview"><div id="qf-content"></div></div>' +
      '<script src="' + source.src.replace(/"/g, '&quot;') + '"><\/script>' +
      '<script>frameElement.qfLoaded();<\/script></body></html>');
    doc.close();
  }

  function closeFrame() {
    if (frame && frame.parentNode) frame.parentNode.removeChild(frame);
    frame = null;
  }

  function setUpMermaid() {
    if (!usable(window.mermaid)) {
      mermaidState = -1;
      return;
    }
    mermaidState = 1;
    limited(function (done) {
      try {
        openFrame(done);
      } catch (e) {
        done();
      }
    }).then(function () {
      if (!drawer) {
        // Without the frame Mermaid draws in the page, as slow as that is on a large page.
        closeFrame();
        try {
          window.mermaid.initialize(mermaidOptions());
          drawer = { mermaid: window.mermaid, container: undefined };
        } catch (e) {
          drawer = null;
        }
      }
      mermaidState = drawer ? 2 : -1;
      drawDiagramsSoon();
    });
  }

  function nextDiagram() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].kind === 'diagram' && urgent[i].state === TODO) return urgent[i];
    }
    if (!readySet) return null;
    while (diagramCursor < diagrams.length && diagrams[diagramCursor].state !== TODO) diagramCursor++;
    return diagramCursor < diagrams.length ? diagrams[diagramCursor] : null;
  }

  function drawDiagrams() {
    var item;
    while (!drawing && mermaidState !== 1 && (item = nextDiagram())) {
      if (mermaidState === 0) {
        setUpMermaid();
        if (mermaidState === 1) return;
      }
      if (mermaidState < 0) {
        // Without Mermaid every diagram stays a code block.
        diagrams.forEach(finish);
        closeFrame();
        return;
      }
      try {
        draw(item);
      } catch (e) {
        drawing = false;
        finish(item);
      }
    }
  }

  // The diagram's text as Mermaid takes it from a block: without the lines' common indentation.
  function diagramText(code) {
    var lines = (code.textContent || '').split('\n');
    var indent = null;
    for (var i = 0; i < lines.length; i++) {
      if (!/\S/.test(lines[i])) continue;
      var width = /^[ \t]*/.exec(lines[i])[0].length;
      if (indent === null || width < indent) indent = width;
    }
    if (indent) lines = lines.map(function (line) { return line.slice(indent); });
    return lines.join('\n').trim().replace(/<br\s*\/?>/gi, '<br/>');
  }

  // Moves a finished drawing into `host`; false when there is none.
  function place(host, result) {
    var holder = document.createElement('div');
    // Out of the document, the drawing's style sheet does not apply yet.
    holder.innerHTML = result && typeof result.svg === 'string' ? result.svg : '';
    var svg = holder.querySelector('svg');
    if (!svg) return false;
    var own = null;
    for (var child = svg.firstElementChild; child; child = child.nextElementSibling) {
      if (child.localName === 'style') {
        own = child;
        break;
      }
    }
    if (own) {
      var css = own.textContent || '';
      svg.removeChild(own);
      if (!svg.querySelector('[class*="animation"], [style*="animation"]')) css = css.replace(EDGE_KEYFRAMES, '');
      var sheet = document.createElement('style');
      sheet.className = 'qf-mermaid-style';
      sheet.textContent = css;
      document.body.appendChild(sheet);
    }
    host.textContent = '';
    host.appendChild(svg);
    if (typeof result.bindFunctions === 'function') {
      try {
        result.bindFunctions(host);
      } catch (e) {
        // The drawing stays; only its interactions are missing.
      }
    }
    return true;
  }

  function draw(item) {
    var code = item.code;
    var block = code.parentElement && code.parentElement.tagName === 'PRE' ? code.parentElement : code;
    if (!block.parentNode) return finish(item);
    var host = document.createElement('div');
    host.className = 'qf-mermaid';
    copyDataLine(block, host);
    host.textContent = code.textContent || '';
    block.replaceWith(host);
    item.node = host;
    item.state = RUNNING;
    drawing = true;
    var drawn = false, over = false;
    var id = 'qf-diagram-' + (++diagramCount);
    limited(function (done) {
      Promise.resolve(drawer.mermaid.render(id, diagramText(code), drawer.container)).then(function (result) {
        // A drawing that comes after its step was given up on is dropped.
        if (!over) {
          try {
            drawn = place(host, result);
          } catch (e) {
            drawn = false;
          }
        }
        done();
      }, done);
    }).then(function () {
      over = true;
      // A diagram that failed to draw gets its code block back.
      if (!drawn && host.parentNode) {
        host.replaceWith(block);
        item.node = block;
      }
      drawing = false;
      finish(item);
      if (diagramsLeft === 0) closeFrame();
      wake();
      // The next diagram after a turn of the event loop, so that the slices and the reader get
      // theirs in between.
      drawDiagramsSoon();
    });
  }

  // Draws the next due diagram in a task of its own.
  function drawDiagramsSoon() {
    setTimeout(function () {
      try {
        drawDiagrams();
      } catch (e) {
        diagrams.forEach(finish);
      }
      wake();
    }, 0);
  }

  // ---- What is on screen ------------------------------------------------------------------

  // Items found on screen and not yet done when last looked; done before anything else.
  var urgent = [];

  function rectOf(item) {
    return item.node.getBoundingClientRect();
  }

  // Adds the unfinished items that are on screen (widened by `margin` pixels below) to `urgent`;
  // gives how many it added. The items are in document order, which on this page is also their
  // order from top to bottom, so the first one on screen is found by halving.
  function lookAtScreen(margin) {
    if (items.length === 0) return 0;
    var height = window.innerHeight || root.clientHeight || 0;
    var lo = 0, hi = items.length;
    while (lo < hi) {
      var mid = (lo + hi) >> 1;
      if (rectOf(items[mid]).bottom < 0) lo = mid + 1;
      else hi = mid;
    }
    urgent = urgent.filter(function (item) { return item.state !== DONE; });
    var added = 0;
    for (var i = lo, seen = 0; i < items.length && seen < VISIBLE_LIMIT; i++, seen++) {
      var item = items[i];
      if (item.state === DONE) continue;
      var rect = rectOf(item);
      if (rect.top > height + margin) break;
      if (rect.bottom < 0) continue;
      if (!item.urgent) {
        item.urgent = true;
        urgent.push(item);
        added++;
      }
    }
    return added;
  }

  function firstScreenPending() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].state !== DONE) return true;
    }
    return false;
  }

  var firstScreenRounds = 0;
  // Once what was on screen is done, looks again, since typesetting moves the text; the first
  // screen is finished when nothing unfinished is left on it.
  function checkFirstScreen() {
    if (readySet) return;
    while (!firstScreenPending() && firstScreenRounds < FIRST_SCREEN_ROUNDS) {
      firstScreenRounds++;
      if (lookAtScreen(0) === 0) break;
      doUrgent();
      drawDiagrams();
    }
    if (!firstScreenPending()) markReady();
  }

  // ---- Doing it ---------------------------------------------------------------------------

  function doItem(item) {
    try {
      if (item.kind === 'math') typeset(item);
      else if (item.kind === 'code') highlight(item);
    } catch (e) {
      finish(item);
    }
  }

  function doUrgent() {
    for (var i = 0; i < urgent.length; i++) {
      if (urgent[i].state === TODO && urgent[i].kind !== 'diagram') doItem(urgent[i]);
    }
  }

  var cursor = 0;
  function nextItem() {
    while (resumed.length > 0) {
      var r = resumed.shift();
      if (r.state === TODO) return r;
    }
    while (cursor < items.length && (items[cursor].state !== TODO || items[cursor].kind === 'diagram')) cursor++;
    return cursor < items.length ? items[cursor] : null;
  }

  var idle = typeof window.requestIdleCallback === 'function';
  var scheduled = false;

  function schedule() {
    if (scheduled || completeSet) return;
    scheduled = true;
    if (idle) window.requestIdleCallback(slice, { timeout: 100 });
    else setTimeout(slice, 0);
  }

  var lastSliceEnd = 0;
  function slice(deadlineInfo) {
    scheduled = false;
    var start = now();
    var end = start + Math.min(MAX_SLICE_MS, Math.max(SLICE_MS, lastSliceEnd ? start - lastSliceEnd : 0));
    var hasTime = deadlineInfo && typeof deadlineInfo.timeRemaining === 'function' && !deadlineInfo.didTimeout
      ? function () { return deadlineInfo.timeRemaining() > 1; }
      : function () { return now() < end; };
    try {
      doUrgent();
      var item;
      while (hasTime() && (item = nextItem())) doItem(item);
    } catch (e) {
      // Every item guards itself; this only keeps the slices going.
    }
    lastSliceEnd = now();
    wake();
  }

  // After any progress: report what is finished and go on with what is left.
  function wake() {
    try {
      checkFirstScreen();
    } catch (e) {
      markReady();
    }
    if (remaining <= 0) {
      markComplete();
      return;
    }
    if (nextItemLeft()) schedule();
  }

  function nextItemLeft() {
    for (var i = 0; i < resumed.length; i++) {
      if (resumed[i].state === TODO) return true;
    }
    while (cursor < items.length && (items[cursor].state !== TODO || items[cursor].kind === 'diagram')) cursor++;
    return cursor < items.length;
  }

  var viewChangePending = false;
  function onViewChange() {
    if (viewChangePending || completeSet) return;
    viewChangePending = true;
    setTimeout(function () {
      viewChangePending = false;
      try {
        if (lookAtScreen((window.innerHeight || 0) / 4) > 0) {
          doUrgent();
          drawDiagrams();
          wake();
        }
      } catch (e) {
        // The slices carry on in document order.
      }
    }, 0);
  }

  try {
    // The first screen: what can be done at once is done before the page first paints.
    lookAtScreen(0);
    doUrgent();
    drawDiagrams();
  } catch (e) {
    // The slices carry on in document order.
  }
  window.addEventListener('scroll', onViewChange, { passive: true });
  window.addEventListener('resize', onViewChange);
  wake();
})();
