// The work in progress in the browser's storage, so that a reload brings it
// back: sounds A and B with the active one and their names, the volume, the
// kit designer's kit and the open pattern (as their file texts).

const kKey = 'tobrin-studio-work-1';
const kSettleMs = 300;  // changes in quick succession are stored once

export class WorkStore {
  // `collect()` gives the work as a plain object.
  constructor(collect) {
    this.collect = collect;
    this.timer = 0;
    addEventListener('pagehide', () => this.saveNow());
  }

  // The stored work, or null (none, or storage refused).
  load() {
    try {
      const text = localStorage.getItem(kKey);
      return text ? JSON.parse(text) : null;
    } catch {
      return null;
    }
  }

  changed() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.saveNow(), kSettleMs);
  }

  saveNow() {
    clearTimeout(this.timer);
    try {
      localStorage.setItem(kKey, JSON.stringify(this.collect()));
    } catch {
      // Storage full or refused (a private window): the work stays in the page.
    }
  }
}
