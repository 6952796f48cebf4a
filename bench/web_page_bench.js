// The web viewer's main thread while 1,000 pictures and the slowest 16 MiB
// picture are dropped on it at once, in headless Chromium, round by round:
// how long the page's thread was kept from its other work (the gaps
// between the ticks of a 10 ms timer, and the Long Tasks API's tasks of
// 50 ms or more), and the time from the drop to "Opened ...". Each round
// is a new page, so that none inherits the last one's 1,001 cards to free.
// With --busy every round is run twice, the machine as it is and with a
// busy loop on every core, in turn, to show what a loaded machine does to
// the same figures. It reports; it asserts nothing about time.
//
//   node bench/web_page_bench.js [ROUNDS] [--busy]
'use strict';
const os = require('node:os');
const path = require('node:path');
const { spawn, execFileSync } = require('node:child_process');

const source = path.resolve(__dirname, '..');
const { launchBrowser, pageAddress, fileTransfer, dropTransfer, thousandFilesAndSlowPicture } =
  require(path.join(source, 'web', 'tests', 'site.js'));

const TICK_MS = 10;
const SETTLE_MS = 1000;  // after the page loads and after the files are made in it, before the drop

const sleep = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One busy loop a core, each a process of its own, ended by its id.
function startBusyLoops(count) {
  return Array.from({ length: count }, () => spawn(process.execPath, ['-e', 'for (;;);'], { stdio: 'ignore' }));
}

function stopBusyLoops(loops) {
  for (const loop of loops.splice(0)) loop.kill();
}

// Runs in the page: a 10 ms timer, a Long Tasks observer and a watch on the
// status line, from which `window.pageBench` resolves once the drop's
// "Opened ..." is written. The drop's own moment is taken by a listener
// that runs before the page's.
function watchThePage(tickMs) {
  const ticks = [];
  const longTasks = [];
  setInterval(() => ticks.push(performance.now()), tickMs);
  new PerformanceObserver((list) => longTasks.push(...list.getEntries())).observe({ type: 'longtask' });
  let dropped = null;
  window.addEventListener('drop', () => { dropped = performance.now(); }, { capture: true });
  window.pageBench = new Promise((resolve) => {
    const status = document.getElementById('status');
    new MutationObserver((records, observer) => {
      if (dropped === null || !status.dataset.milliseconds) return;
      observer.disconnect();
      const opened = performance.now();
      // The moments the page's thread was free to run something of ours:
      // the drop, every tick after it, and the status line's change.
      const moments = [dropped, ...ticks.filter((tick) => tick > dropped), opened];
      const gaps = moments.slice(1).map((moment, index) => moment - moments[index]);
      const longest = gaps.indexOf(Math.max(...gaps));
      const tasks = longTasks.filter((task) => task.startTime + task.duration > dropped && task.startTime < opened)
        .map((task) => task.duration);
      resolve({ gaps, longestGapAt: moments[longest] - dropped, tasks, openedMs: opened - dropped, status: status.textContent });
    }).observe(status, { attributes: true });
  });
}

// One round: a new page, the files made in it, then dropped.
async function round(browser, files) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  try {
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', (error) => problems.push(error.message));
    await page.goto(pageAddress());
    await sleep(SETTLE_MS);
    const transfer = await fileTransfer(page, files);
    // Making the files leaves their text behind, which a drop from the file
    // manager would not: collected now, not during the round.
    const session = await context.newCDPSession(page);
    await session.send('HeapProfiler.collectGarbage');
    await page.evaluate(watchThePage, TICK_MS);
    await sleep(SETTLE_MS);
    await dropTransfer(page, '#drop-hint', transfer);
    const seen = await page.evaluate(() => window.pageBench);
    const shown = await page.locator('#gallery .card[data-status="ok"]').count();
    if (shown !== files.length || problems.length > 0) {
      throw new Error(shown + ' of ' + files.length + ' pictures shown' + (problems.length ? '; ' + problems.join('; ') : ''));
    }
    const gaps = seen.gaps.slice().sort((a, b) => a - b);
    return {
      longestGap: gaps[gaps.length - 1],
      longestGapAt: seen.longestGapAt,
      medianGap: median(gaps),
      gapsOver50: gaps.filter((gap) => gap > 50).length,
      longestTask: Math.max(0, ...seen.tasks),
      longTasks: seen.tasks.length,
      openedMs: seen.openedMs,
      status: seen.status,
    };
  } finally {
    await context.close();
  }
}

function commit() {
  try {
    return execFileSync('git', ['-C', source, 'rev-parse', '--short', 'HEAD'], { encoding: 'utf8' }).trim();
  } catch {
    return 'unknown';
  }
}

const FIGURES = [
  // the figure, whether it is in milliseconds, its place in a round's result
  ['longest gap between 10 ms ticks, ms', true, 'longestGap'],
  ['median gap between ticks, ms', true, 'medianGap'],
  ['gaps above 50 ms', false, 'gapsOver50'],
  ['longest long task, ms (0: none of 50 ms)', true, 'longestTask'],
  ['long tasks (50 ms or more)', false, 'longTasks'],
  ['drop to "Opened ...", ms', true, 'openedMs'],
];

// ways: { name: [a round's result...] }, one table with a median and a
// worst column for each.
function report(ways, { cores, loadBefore, loadAfter, version }) {
  const names = Object.keys(ways);
  const count = ways[names[0]].length;
  console.log('Chromium ' + version + ', commit ' + commit() + ', ' + cores + ' cores; load average ' +
    loadBefore.toFixed(2) + ' before the run, ' + loadAfter.toFixed(2) + ' after; ' + count +
    ' rounds of 1,000 pictures and a 16 MiB one dropped at once' + (names.length > 1 ? ', each way in turn' : ''));
  console.log('\n| figure |' + names.map((name) => ' ' + name + ', median of ' + count + ' | ' + name + ', worst |').join('') +
    '\n|---|' + names.map(() => '--:|--:|').join(''));
  const shown = (value, milliseconds) => (milliseconds ? value.toFixed(1) : String(value));
  for (const [figure, milliseconds, key] of FIGURES) {
    const cells = names.map((name) => {
      const values = ways[name].map((result) => result[key]);
      return ' ' + shown(median(values), milliseconds) + ' | ' + shown(Math.max(...values), milliseconds) + ' |';
    });
    console.log('| ' + figure + ' |' + cells.join(''));
  }
  console.log('\nEach round, the longest gap (from how long after the drop) / the longest long task / to "Opened", ms:');
  for (const name of names) {
    console.log('- ' + name + ': ' + ways[name].map((result) => result.longestGap.toFixed(0) + ' (' +
      result.longestGapAt.toFixed(0) + ') / ' + result.longestTask.toFixed(0) + ' / ' + result.openedMs.toFixed(0)).join(', '));
  }
  console.log('The page\'s line, last round: ' + ways[names[names.length - 1]][count - 1].status);
}

async function main() {
  const args = process.argv.slice(2);
  const busy = args.includes('--busy');
  const count = Number(args.find((arg) => arg !== '--busy') || 7);
  if (!Number.isInteger(count) || count < 1) throw new Error('usage: node bench/web_page_bench.js [ROUNDS] [--busy]');
  const cores = os.availableParallelism();
  const files = thousandFilesAndSlowPicture();
  const loadBefore = os.loadavg()[0];
  const ways = busy ? { 'as it is': [], 'all cores busy': [] } : { 'as it is': [] };
  let loops = [];
  const stop = () => stopBusyLoops(loops);
  process.on('SIGINT', () => (stop(), process.exit(130)));
  process.on('SIGTERM', () => (stop(), process.exit(143)));
  const browser = await launchBrowser();
  try {
    for (let index = 0; index < count; index++) {
      const names = Object.keys(ways);
      if (index % 2 === 1) names.reverse();
      for (const name of names) {
        if (name === 'all cores busy') loops = startBusyLoops(cores);
        try {
          ways[name].push(await round(browser, files));
        } finally {
          stop();
        }
      }
    }
    report(ways, { cores, loadBefore, loadAfter: os.loadavg()[0], version: browser.version() });
  } finally {
    stop();
    await browser.close();
  }
}

main().catch((error) => {
  console.error('web_page_bench: ' + error.message);
  process.exit(1);
});
