// Two sounds, A and B, each with its own undo and redo history of values.
// Changes of one control in quick succession (a drag, a held key) are one step.

const kCoalesceMs = 600;

export class SoundSlots {
  constructor(values) {
    this.slots = [0, 1].map(() => ({ values: Int32Array.from(values), undo: [], redo: [], lastKey: null, lastTime: 0 }));
    this.active = 0;
  }

  get values() { return this.slots[this.active].values; }

  // Makes `values` the active sound; `key` names the control that changed
  // (null: never merged with the step before).
  change(values, key = null) {
    const slot = this.slots[this.active];
    const now = performance.now();
    const merge = key !== null && key === slot.lastKey && now - slot.lastTime < kCoalesceMs && slot.undo.length > 0;
    if (!merge) slot.undo.push(slot.values);
    slot.redo = [];
    slot.values = Int32Array.from(values);
    slot.lastKey = key;
    slot.lastTime = now;
  }

  canUndo() { return this.slots[this.active].undo.length > 0; }
  canRedo() { return this.slots[this.active].redo.length > 0; }

  undo() { return this.#step('undo', 'redo'); }
  redo() { return this.#step('redo', 'undo'); }

  select(index) { this.active = index; }

  // The active sound becomes the other slot's too (a step there, undoable).
  copyToOther() {
    const other = this.slots[1 - this.active];
    other.undo.push(other.values);
    other.redo = [];
    other.values = Int32Array.from(this.values);
    other.lastKey = null;
  }

  #step(from, to) {
    const slot = this.slots[this.active];
    if (slot[from].length === 0) return false;
    slot[to].push(slot.values);
    slot.values = slot[from].pop();
    slot.lastKey = null;
    return true;
  }
}
