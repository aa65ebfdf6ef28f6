// Runs in the page's own script world, in every frame, before any page
// script. The bridge's isolated world cannot see properties a page script
// put on its elements, so on request this hands back, as one JSON string, the
// Tags that page scripts set: for each input element in order, its own Tag
// property when it has one (null when that is not a string); a run of inputs
// without one is a single count, since the bridge has already read their Tag
// attributes. So an order of plain markup answers "[10000]", not every Tag.
// It changes nothing in the page. Built-ins are taken now, before page
// scripts can replace them; a Tag whose getter throws counts as not a string,
// so one element cannot take the others' Tags down with it.
(() => {
  'use strict';
  const apply = Reflect.apply;
  const hasOwn = Object.hasOwn;
  const getElementsByTagName = Document.prototype.getElementsByTagName;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const addEventListener = EventTarget.prototype.addEventListener;
  const stringify = JSON.stringify;
  const NewCustomEvent = CustomEvent;
  const lengthOf = Object.getOwnPropertyDescriptor(HTMLCollection.prototype, 'length').get;
  const defineProperty = Object.defineProperty;

  const ownTagOf = (element) => {
    try {
      const tag = element.Tag;
      return typeof tag === 'string' ? tag : null;
    } catch (e) {
      return null;
    }
  };

  apply(addEventListener, document, ['pellomar-tags-request', (event) => {
    const inputs = apply(getElementsByTagName, document, ['input']);
    const count = apply(lengthOf, inputs, []);
    const tags = [];
    let length = 0;
    const add = (value) => {
      defineProperty(tags, length++, {__proto__: null, value, writable: true, enumerable: true,
                                      configurable: true});
    };
    let run = 0;  // inputs since the last own Tag
    for (let i = 0; i < count; ++i) {
      // An index of a live collection is its own property, which no page
      // script can shadow or redefine.
      const element = inputs[i];
      if (!hasOwn(element, 'Tag')) {
        ++run;
        continue;
      }
      if (run > 0) add(run);
      run = 0;
      add(ownTagOf(element));
    }
    if (run > 0) add(run);
    apply(dispatchEvent, document, [new NewCustomEvent('pellomar-tags', {detail: stringify(tags)})]);
  }, true]);
})();
